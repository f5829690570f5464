// One glibc iconv conversion, shared safely between threads, that replaces what
// the target cannot hold instead of failing.
#pragma once

#include <iconv.h>
#include <mutex>
#include <string>
#include <string_view>

namespace contacts {

class CIconv {
public:
    // Throws std::invalid_argument when iconv knows either character set not.
    CIconv(const std::string& to, const std::string& from);
    ~CIconv();
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;

    // Converts input. An input unit that cannot be converted (invalid, incomplete,
    // or missing from the target) is skipped, `skipUnit` bytes at a time, and
    // `replacement` is written in its place.
    std::string Convert(std::string_view input, std::size_t skipUnit,
                        std::string_view replacement) const;
    // True when the whole input is one incomplete multibyte sequence.
    bool IsIncomplete(std::string_view input) const;

private:
    iconv_t m_handle;
    mutable std::mutex m_mutex;
};

} // namespace contacts
