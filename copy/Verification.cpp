// Verification of a copied file.
#include "copy/Verification.h"

namespace copy {

bool SameOnBothSides(dtp::CDtpClient& client, const std::string& local, const std::string& remote,
                     dtp::CDtpClient::WrittenCopy written, std::string& problem, DWORD& code) {
    if (client.VerifyCopy(local.c_str(), remote.c_str(), written)) {
        return true;
    }
    code = client.GetResult();
    problem = client.GetStringResult();
    return false;
}

} // namespace copy
