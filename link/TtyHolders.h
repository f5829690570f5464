// Which processes hold a terminal open, found through /proc: the PC side names
// them when the device is in use, and the simulated device clears a lock that no
// holder is left to hand back.
#pragma once

#include <string>
#include <vector>

namespace dtp {

// The processes other than this one that have `tty` open, as "NAME (process PID)".
// The process holding the other end of a pseudo-terminal is the device itself and
// is left out. Processes of other users are seen only by the super-user.
std::vector<std::string> TtyHolders(const std::string& tty);

} // namespace dtp
