// Verification of a copied file.
#include "copy/Verification.h"

#include <sys/stat.h>

namespace copy {

// Compares a copy with its source by size, then by SHA-256 digest of both ends. The first check
// that fails picks the code, and `problem` is written only for a non-zero code, so it keeps its
// earlier text on success.
bool SameOnBothSides(dtp::CDtpClient& client, const std::string& local, const std::string& remote,
                     dtp::CDtpClient::WrittenCopy written, LocalDigest& localDigest,
                     std::string& problem, DWORD& code) {
    const DWORD differs = written == dtp::CDtpClient::WrittenCopy::OnDevice
                              ? dtp::RESULT_DEVICE_COPY_DIFFERS
                              : dtp::RESULT_LOCAL_COPY_DIFFERS;
    struct stat info {};
    dtp::CSha256::Digest here{};
    dtp::CSha256::Digest there{};
    // The sizes are compared first: a device file of another size is not read.
    const bool readable = stat(local.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const bool read = readable && client.RemoteFileDigest(remote.c_str(), there,
                                                          static_cast<std::uint64_t>(info.st_size));
    // Runs even when stat or the device read has failed; an unreadable PC file then outranks the
    // device's error below.
    const bool hashed = localDigest.Get(here);
    if (!readable || !hashed) {
        code = dtp::RESULT_LOCAL_COPY_UNREADABLE;
    } else if (!read) {
        // After a download, the client's "device copy differs" becomes the local code, because the
        // PC file is then the new copy. Other client codes pass through unchanged.
        code = client.GetResult() == dtp::RESULT_DEVICE_COPY_DIFFERS ? differs : client.GetResult();
    } else {
        code = here == there ? 0 : differs;
    }
    if (code != 0) {
        problem = dtp::CDtpClient::GetStringResult(code);
    }
    return code == 0;
}

} // namespace copy
