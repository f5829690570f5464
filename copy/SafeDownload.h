// copy::SafeDownload: one device file fetched to a PC path without ever writing
// that path in place. The bytes arrive in a private temporary file beside the
// target, are verified when asked, get the target's permissions (never set-user-id,
// set-group-id or sticky) and the device file's time, and only then are renamed
// over the target. Whatever goes wrong, an existing target stays as it was and the
// temporary file is removed.
#pragma once

#include "copy/CopyTypes.h"

#include <string>

namespace dtp {
class CDtpClient;
}

namespace copy {

class SafeDownload {
public:
    explicit SafeDownload(dtp::CDtpClient& client) : m_client(client) {}

    // Fetches `remote` (whose listed stamp is `stamp`) to `local`; false with the
    // reason in `problem` and the client's code, if any, in `code`.
    bool Run(const std::string& remote, const std::string& local, const FileStamp& stamp,
             bool verify, std::string& problem, DWORD& code);

    // The suffix of the temporary files, followed by six random characters.
    static constexpr const char* kTemporarySuffix = ".kivo-";

private:
    bool Fetch(const std::string& remote, const std::string& partial, std::string& problem,
               DWORD& code);
    bool Finish(const std::string& remote, const std::string& partial, const std::string& local,
                const FileStamp& stamp, bool verify, std::string& problem, DWORD& code);

    dtp::CDtpClient& m_client;
};

} // namespace copy
