// Holds one counted reference to an object interface and releases it.
#pragma once

#include "platform/ComTypes.h"

#include <utility>

namespace platform {

class CComPtr {
public:
    CComPtr() = default;
    // Takes over a reference the caller owns.
    explicit CComPtr(IUnknown* object) : m_object(object) {}
    ~CComPtr() { Reset(); }
    CComPtr(CComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    CComPtr& operator=(CComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    CComPtr(const CComPtr&) = delete;
    CComPtr& operator=(const CComPtr&) = delete;

    void Reset() {
        if (m_object) {
            std::exchange(m_object, nullptr)->Release();
        }
    }
    IUnknown* Get() const { return m_object; }
    IUnknown* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // The address to receive a new reference, releasing the one held.
    void** Receive() {
        Reset();
        return reinterpret_cast<void**>(&m_object);
    }

private:
    IUnknown* m_object = nullptr;
};

} // namespace platform
