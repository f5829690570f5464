// platform::CharsetConverter: one iconv conversion between two character sets,
// which keeps its descriptor for as long as it lives and may be shared between
// threads. A strict converter refuses input it cannot convert whole; a replacing
// one writes a replacement for each unit it cannot convert and goes on.
#pragma once

#include <iconv.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class CharsetConverter {
public:
    // A strict converter. Throws std::invalid_argument when iconv knows either
    // character set not.
    CharsetConverter(const std::string& to, const std::string& from);
    // A replacing converter: an input unit that cannot be converted (malformed,
    // incomplete, or missing from the target) is skipped, `inputUnit` bytes at a
    // time, and `replacement` is written in its place. Throws as above.
    CharsetConverter(const std::string& to, const std::string& from, std::size_t inputUnit,
                     std::string replacement);
    ~CharsetConverter();
    CharsetConverter(const CharsetConverter&) = delete;
    CharsetConverter& operator=(const CharsetConverter&) = delete;

    // The converted input. A strict converter gives nothing when the input is
    // malformed, ends inside a character, or holds a character the target has
    // not; a replacing converter always gives a text.
    std::optional<std::string> Convert(std::string_view input) const;
    // True when the whole input is one incomplete multibyte sequence.
    bool IsIncomplete(std::string_view input) const;

private:
    // Converts what it can of the input into output; false at the first unit
    // it cannot convert, with `in` and `inLeft` at that unit.
    bool ConvertRun(char*& in, std::size_t& inLeft, std::string& output) const;
    bool Flush(std::string& output) const;
    void Reset() const;

    iconv_t m_handle;
    bool m_strict;
    std::size_t m_inputUnit = 1;
    std::string m_replacement;
    mutable std::mutex m_mutex;
};

} // namespace platform
