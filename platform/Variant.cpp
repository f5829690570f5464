// BSTR allocation with its length prefix, and VARIANT helpers.
#include "platform/Variant.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {

// Allocates strings as one block of byte count, text and terminator, handing out a pointer to the
// text; freeing and measuring step back to the count. Variants own their string or interface
// reference through the tag vt, which VariantClear reads to choose how to let go.
BSTR SysAllocString(std::u16string_view text) {
    const std::size_t bytes = text.size() * sizeof(char16_t);
    // Keeps the byte count within its 32-bit prefix.
    if (bytes > 0xFFFFFFF0u) {
        return nullptr;
    }
    // The length in bytes precedes the text, as automation strings are laid out.
    auto* block =
        static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(char16_t)));
    if (!block) {
        return nullptr;
    }
    *block = static_cast<std::uint32_t>(bytes);
    auto* chars = reinterpret_cast<char16_t*>(block + 1);
    // An empty view may have a null data pointer, which memcpy must not receive.
    if (bytes) {
        std::memcpy(chars, text.data(), bytes);
    }
    // The terminator is not counted: "ab" stores 4 in the prefix and takes 10 bytes in all.
    chars[text.size()] = u'\0';
    return chars;
}

void SysFreeString(BSTR text) {
    if (text) {
        std::free(reinterpret_cast<std::uint32_t*>(text) - 1);
    }
}

std::uint32_t SysStringLen(BSTR text) {
    return text ? *(reinterpret_cast<std::uint32_t*>(text) - 1) / sizeof(char16_t) : 0;
}

// Overwrites without freeing, so a variant that still owns something must go through VariantClear
// instead.
void VariantInit(VARIANT& value) {
    value = VARIANT{};
}

void VariantClear(VARIANT& value) {
    if (value.vt == VT_BSTR) {
        SysFreeString(value.bstrVal);
    }
    if ((value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && value.punkVal) {
        value.punkVal->Release();
    }
    // Back to VT_EMPTY, so clearing twice does not free twice.
    VariantInit(value);
}

VARIANT MakeLongVariant(std::int32_t value) {
    VARIANT variant;
    variant.vt = VT_I4;
    variant.lVal = value;
    return variant;
}

VARIANT MakeDateVariant(DATE value) {
    VARIANT variant;
    variant.vt = VT_DATE;
    variant.date = value;
    return variant;
}

VARIANT MakeStringVariant(std::u16string_view value) {
    VARIANT variant;
    variant.bstrVal = SysAllocString(value);
    // The tag is set only once there is a string; otherwise the variant stays VT_EMPTY.
    if (variant.bstrVal) {
        variant.vt = VT_BSTR;
    }
    return variant;
}

VARIANT MakeMissingVariant() {
    VARIANT variant;
    variant.vt = VT_ERROR;
    variant.scode = DISP_E_PARAMNOTFOUND;
    return variant;
}

// No AddRef here: the caller's reference passes to the variant, and VariantClear releases it.
VARIANT MakeObjectVariant(IUnknown* object) {
    VARIANT variant;
    variant.vt = VT_DISPATCH;
    variant.punkVal = object;
    return variant;
}

} // namespace platform
