// dtp::TerminalText: text from the device or the system (file names, process
// names) made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace dtp {

// The text with every control character written out: C0 controls and DEL as
// "\x1B", C1 controls in UTF-8 as "\x9B", and the bidirectional controls that
// reorder what follows them (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069)
// as "\u202E". Everything else, other UTF-8 included, passes unchanged.
std::string TerminalText(std::string_view text);

} // namespace dtp
