// Escaping of control characters for the terminal.
#include "client/TerminalText.h"

#include <cstdio>

namespace dtp {
namespace {

// The code point of a three-byte UTF-8 sequence E2 80/81 xx that is a
// bidirectional control, or 0.
unsigned BidiControlAt(std::string_view text, std::size_t i) {
    if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xE2) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(text[i + 1]);
    const auto third = static_cast<unsigned char>(text[i + 2]);
    if (second != 0x80 && second != 0x81) {
        return 0;
    }
    const unsigned point = 0x2000 | ((second & 0x3F) << 6) | (third & 0x3F);
    const bool bidi = point == 0x200E || point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
                      (point >= 0x2066 && point <= 0x2069);
    return bidi ? point : 0;
}

} // namespace

std::string TerminalText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        char escaped[16];
        if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
            shown += escaped;
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // A C1 control in UTF-8, such as the one-character escape sequence start.
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", next);
            shown += escaped;
            ++i;
        } else if (const unsigned point = BidiControlAt(text, i); point != 0) {
            std::snprintf(escaped, sizeof(escaped), "\\u%04X", point);
            shown += escaped;
            i += 2;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

} // namespace dtp
