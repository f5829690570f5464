// platform::CodePage: conversions between one multibyte character set and UTF-16,
// through iconv. Stands in for the system's ANSI code page of file names.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class CodePage {
public:
    // A character set by its iconv name ("UTF-8", "CP1252", ...).
    explicit CodePage(std::string name);

    // The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), read without
    // touching the process's own locale.
    static CodePage Locale();

    const std::string& Name() const { return m_name; }

    // Strict conversions: false when a character has no counterpart on the other
    // side, the input is malformed or the character set is unknown.
    bool ToUtf16(std::string_view text, std::u16string& units) const;
    bool FromUtf16(std::u16string_view units, std::string& text) const;

private:
    std::string m_name;
};

} // namespace platform
