// platform::CodePage: conversions between one multibyte character set and UTF-16.
// Stands in for the system's ANSI code page of file names.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class CharsetConverter;

class CodePage {
public:
    // A character set by its iconv name ("UTF-8", "CP1252", ...).
    explicit CodePage(std::string name);

    // The character set of the user's locale, read without touching the
    // process's own locale.
    static CodePage Locale();

    const std::string& Name() const { return m_name; }

    // Strict conversions: false when a character has no counterpart on the other
    // side, the input is malformed or the character set is unknown.
    bool ToUtf16(std::string_view text, std::u16string& units) const;
    bool FromUtf16(std::u16string_view units, std::string& text) const;

private:
    std::string m_name;
    // Shared by the copies of a code page; null when the character set is unknown.
    std::shared_ptr<const CharsetConverter> m_toUtf16;
    std::shared_ptr<const CharsetConverter> m_fromUtf16;
};

} // namespace platform
