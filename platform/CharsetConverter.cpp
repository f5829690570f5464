// iconv conversions on a kept descriptor, reset to its initial state at the start
// of each call so that calls never depend on one another.
#include "platform/CharsetConverter.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace platform {
namespace {

// Runs text through one kept iconv descriptor, one call at a time under m_mutex, since the
// descriptor carries shift state from one iconv call to the next. Convert resets it, lets
// ConvertRun go until the input ends or a unit fails, and finishes with Flush. On a failing unit a
// strict converter gives up, while a replacing one skips it, appends the replacement and resumes
// behind it.
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

iconv_t Open(const std::string& to, const std::string& from) {
    const iconv_t handle = iconv_open(to.c_str(), from.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        throw std::invalid_argument("no conversion from " + from + " to " + to);
    }
    return handle;
}

} // namespace

CharsetConverter::CharsetConverter(const std::string& to, const std::string& from)
    : m_handle(Open(to, from)), m_strict(true) {}

// The unit is raised to at least 1: with 0, Convert would skip nothing and meet the same failing
// unit for ever.
CharsetConverter::CharsetConverter(const std::string& to, const std::string& from,
                                   std::size_t inputUnit, std::string replacement)
    : m_handle(Open(to, from)), m_strict(false), m_inputUnit(std::max<std::size_t>(inputUnit, 1)),
      m_replacement(std::move(replacement)) {}

CharsetConverter::~CharsetConverter() {
    iconv_close(m_handle);
}

void CharsetConverter::Reset() const {
    iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
}

bool CharsetConverter::ConvertRun(char*& in, std::size_t& inLeft, std::string& output) const {
    char buffer[1024];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(m_handle, &in, &inLeft, &out, &outLeft);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        // E2BIG only says that the buffer is full; its bytes are already appended, so the loop
        // goes on with the rest.
        if (result == kFailed && errno != E2BIG) {
            return false;
        }
    }
    return true;
}

// Writes what returns the descriptor to its initial shift state.
bool CharsetConverter::Flush(std::string& output) const {
    char buffer[64];
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    // No input but an output buffer makes iconv write the closing shift sequence, for ISO-2022-JP
    // the escape back to ASCII.
    const bool flushed = iconv(m_handle, nullptr, nullptr, &out, &outLeft) != kFailed;
    output.append(buffer, static_cast<std::size_t>(out - buffer));
    return flushed;
}

std::optional<std::string> CharsetConverter::Convert(std::string_view input) const {
    std::lock_guard lock(m_mutex);
    Reset();
    std::string output;
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (!ConvertRun(in, inLeft, output)) {
        if (m_strict) {
            return std::nullopt;
        }
        // With a unit of 2 and one byte left, 1 is skipped, which keeps inLeft from wrapping below
        // zero.
        const std::size_t skip = std::min(m_inputUnit, inLeft);
        in += skip;
        inLeft -= skip;
        output.append(m_replacement);
        Reset();
    }
    if (!Flush(output) && m_strict) {
        return std::nullopt;
    }
    return output;
}

bool CharsetConverter::IsIncomplete(std::string_view input) const {
    std::lock_guard lock(m_mutex);
    Reset();
    char buffer[16];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    // EINVAL means that the input stops inside a sequence, EILSEQ that it is malformed. In UTF-8 a
    // lone 0xC3 is incomplete, a lone 0xFF is not.
    const bool incomplete =
        iconv(m_handle, &in, &inLeft, &out, &outLeft) == kFailed && errno == EINVAL;
    Reset();
    return incomplete;
}

} // namespace platform
