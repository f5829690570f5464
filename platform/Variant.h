// Automation strings (BSTR: length-counted UTF-16 with a terminator) and the
// VARIANT that carries one argument or result of a slot call.
#pragma once

#include "platform/ComTypes.h"
#include "platform/OleDate.h"

#include <string_view>

namespace platform {

using BSTR = char16_t*;
using VARTYPE = std::uint16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_UNKNOWN = 13;

// Null only when memory runs out.
BSTR SysAllocString(std::u16string_view text);
void SysFreeString(BSTR text);
// The length in UTF-16 units; 0 for a null string.
std::uint32_t SysStringLen(BSTR text);

// Plain record: VariantClear frees the string or releases the interface it holds.
struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    std::int32_t lVal = 0;       // VT_I4
    HRESULT scode = S_OK;        // VT_ERROR
    DATE date = 0.0;             // VT_DATE
    BSTR bstrVal = nullptr;      // VT_BSTR, owned
    IUnknown* punkVal = nullptr; // VT_DISPATCH and VT_UNKNOWN, one reference owned
};

void VariantInit(VARIANT& value);
void VariantClear(VARIANT& value);

VARIANT MakeLongVariant(std::int32_t value);
VARIANT MakeDateVariant(DATE value);
// The string is copied; a VT_EMPTY variant when memory runs out.
VARIANT MakeStringVariant(std::u16string_view value);
// The argument that is left out: VT_ERROR holding DISP_E_PARAMNOTFOUND.
VARIANT MakeMissingVariant();
// Takes over one reference to object (which may be null).
VARIANT MakeObjectVariant(IUnknown* object);

// Frees what a variant holds when it goes out of scope.
class CVariantHolder {
public:
    CVariantHolder() = default;
    explicit CVariantHolder(VARIANT value) : m_value(value) {}
    ~CVariantHolder() { VariantClear(m_value); }
    CVariantHolder(const CVariantHolder&) = delete;
    CVariantHolder& operator=(const CVariantHolder&) = delete;

    VARIANT& Get() { return m_value; }
    VARIANT* operator&() { return &m_value; }

private:
    VARIANT m_value;
};

} // namespace platform
