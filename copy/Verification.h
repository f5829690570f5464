// Comparing a copied file with its source end to end.
#pragma once

#include "client/DtpClient.h"
#include "copy/LocalDigest.h"

#include <string>

namespace copy {

// Whether `local` and the device file `remote` hold the same bytes, `written`
// naming the copy just made. `localDigest` is the PC file's digest, begun while
// the link was busy; the device file is read back through the chunked download
// meanwhile. False with the reason, which says which side differs, in `problem`
// and the client's code in `code`.
bool SameOnBothSides(dtp::CDtpClient& client, const std::string& local, const std::string& remote,
                     dtp::CDtpClient::WrittenCopy written, LocalDigest& localDigest,
                     std::string& problem, DWORD& code);

} // namespace copy
