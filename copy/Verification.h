// Comparing a PC file with a device file by their SHA-256.
#pragma once

#include "platform/WinTypes.h"

#include <string>

namespace dtp {
class CDtpClient;
}

namespace copy {

// Whether `local` and the device file `remote` hold the same bytes; false with the
// reason in `problem` and the client's code, if it failed, in `code`.
bool SameOnBothSides(dtp::CDtpClient& client, const std::string& local, const std::string& remote,
                     std::string& problem, DWORD& code);

} // namespace copy
