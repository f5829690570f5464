// The result codes, interface identifiers and object interface of the small
// COM-style layer through which the desktop contacts adapter reaches its
// address book: objects with counted references whose entries are called by
// slot number, as an automation client calls an interface's function table.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <span>
#include <string>

namespace platform {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

inline constexpr HRESULT MakeResult(std::uint32_t code) {
    return static_cast<HRESULT>(code);
}
inline constexpr bool Succeeded(HRESULT result) {
    return result >= 0;
}
inline constexpr bool Failed(HRESULT result) {
    return result < 0;
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeResult(0x80004003);
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeResult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeResult(0x800401F0);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeResult(0x80020004);

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];

    bool operator==(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GuidToString(const GUID& guid);
// Reads the same form (either case); false when text is not one.
bool GuidFromString(const std::string& text, GUID& guid);

inline constexpr GUID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IRunnableObject = {
    0x00000126, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct VARIANT;

// An object interface. Slots 0 to 2 are QueryInterface, AddRef and Release;
// the interface's own entries, from slot 3 on, are reached through CallSlot
// with their arguments in order and their result, if any, in *result.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CallSlot(int slot, std::span<const VARIANT> arguments, VARIANT* result) = 0;

protected:
    ~IUnknown() = default;
};

} // namespace platform
