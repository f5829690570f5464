// A locked iconv handle with a replacing conversion loop.
#include "Iconv.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace contacts {

// Runs one iconv conversion over whole strings and puts a replacement where input will not
// convert. The handle lives from constructor to destructor and keeps its shift state between
// calls, so both methods take the same mutex and reset the handle before they start.
CIconv::CIconv(const std::string& to, const std::string& from)
    : m_handle(iconv_open(to.c_str(), from.c_str())) {
    if (m_handle == reinterpret_cast<iconv_t>(-1))
        throw std::invalid_argument("no conversion from " + from + " to " + to);
}

CIconv::~CIconv() {
    iconv_close(m_handle);
}

std::string CIconv::Convert(std::string_view input, std::size_t skipUnit,
                            std::string_view replacement) const {
    std::lock_guard lock(m_mutex);
    iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
    std::string output;
    char buffer[1024];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(m_handle, &in, &inLeft, &out, &outLeft);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        // E2BIG only means that the 1024-byte buffer is full: what fitted is already appended, and
        // the next round goes on from where iconv left the input pointer.
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // The limit matters at a cut-off end: with a skipUnit of 2 and one byte left, only that
        // byte is skipped and inLeft does not wrap around.
        const std::size_t skip = std::min(skipUnit, inLeft);
        in += skip;
        inLeft -= skip;
        output.append(replacement);
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
    }
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    // A call without input writes the sequence that returns a stateful target encoding to its
    // initial state.
    iconv(m_handle, nullptr, nullptr, &out, &outLeft);
    output.append(buffer, static_cast<std::size_t>(out - buffer));
    return output;
}

bool CIconv::IsIncomplete(std::string_view input) const {
    std::lock_guard lock(m_mutex);
    iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    // EINVAL stands for input that ends inside a sequence, while an invalid sequence gives EILSEQ
    // and so counts as not incomplete.
    const bool incomplete =
        iconv(m_handle, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) &&
        errno == EINVAL;
    iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
    return incomplete;
}

} // namespace contacts
