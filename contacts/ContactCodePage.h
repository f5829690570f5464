// The Windows ANSI code page in which contact texts are kept as bytes, with the
// conversions and the case-insensitive, multibyte-aware comparison that the store,
// the merge and the desktop sources use.
#pragma once

#include "platform/Platform.h"

#include <array>
#include <string>
#include <string_view>

namespace contacts {

class CContactCodePage {
public:
    // A Windows code page number (1252, 936, 932, ...). Throws
    // std::invalid_argument when iconv does not know it.
    explicit CContactCodePage(unsigned number);

    unsigned Number() const { return m_number; }

    std::u32string Decode(std::string_view bytes) const;
    // A character the code page cannot hold becomes the nearest it can hold
    // (a letter without its accent, "ss" for a sharp s), '?' when none is.
    std::string Encode(std::u32string_view text) const;
    std::string ToUtf8(std::string_view bytes) const;
    std::string FromUtf8(std::string_view utf8) const;
    std::u16string ToUtf16(std::string_view bytes) const;
    std::string FromUtf16(std::u16string_view utf16) const;

    // The text as a vCard carries it back: bytes the code page does not know
    // become '?', line breaks and other control characters spaces.
    std::string Portable(std::string_view bytes) const;
    // The longest start of bytes of at most limit bytes that ends on a
    // character boundary.
    std::string_view Cut(std::string_view bytes, std::size_t limit) const;

    // The first character of bytes as a code point; 0 for an empty text.
    char32_t FirstCodePoint(std::string_view bytes) const;
    bool IsLeadByte(unsigned char byte) const { return m_leadByte[byte]; }

    // A form in which texts that differ only in letter case are equal, and whose
    // byte order is the order of the case-insensitive comparison: single-byte
    // characters are lowered, double-byte characters are kept as they are.
    std::string Fold(std::string_view bytes) const;
    int CompareNoCase(std::string_view a, std::string_view b) const;
    bool EqualNoCase(std::string_view a, std::string_view b) const {
        return CompareNoCase(a, b) == 0;
    }

private:
    std::size_t CharacterLength(std::string_view bytes, std::size_t at) const;
    void BuildByteTables();

    unsigned m_number;
    platform::CharsetConverter m_decoder; // code page to UTF-32LE
    platform::CharsetConverter m_encoder; // UTF-32LE to code page
    std::array<bool, 256> m_leadByte{};
    std::array<unsigned char, 256> m_lower{};
};

// Replaces control characters (0x00 to 0x1F and 0x7F) with spaces. No byte of
// a double-byte character is one, so this is safe in every code page.
void ReplaceControlCharacters(std::string& text);

// The Windows ANSI code page of a POSIX locale name's language ("zh_CN.UTF-8"
// gives 936, "de_DE" 1252); 1252 for an unknown or empty name.
unsigned CodePageForLocale(std::string_view locale);

// The process-wide contact code page: at first the one of the user's locale,
// replaced with SetContactCodePage.
const CContactCodePage& ContactCodePage();
void SetContactCodePage(unsigned number);

} // namespace contacts
