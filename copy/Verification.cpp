// Verification of a copied file.
#include "copy/Verification.h"

#include "client/DtpClient.h"

namespace copy {

bool SameOnBothSides(dtp::CDtpClient& client, const std::string& local, const std::string& remote,
                     std::string& problem, DWORD& code) {
    dtp::CSha256::Digest here{};
    dtp::CSha256::Digest there{};
    if (!dtp::CSha256::OfFile(local.c_str(), here)) {
        problem = "cannot read " + local + " to verify it";
        return false;
    }
    if (!client.RemoteFileDigest(remote.c_str(), there)) {
        code = client.GetResult();
        problem =
            std::string("cannot read the device's copy to verify it: ") + client.GetStringResult();
        return false;
    }
    if (here != there) {
        problem = "verification failed: SHA-256 " + dtp::CSha256::Hex(here) + " here, " +
                  dtp::CSha256::Hex(there) + " on the device";
        return false;
    }
    return true;
}

} // namespace copy
