// copy::SafeDownload: one device file fetched to a PC path without ever writing
// that path in place. The bytes arrive in a private temporary file beside the
// target, are verified when asked, get the target's permissions (never set-user-id,
// set-group-id or sticky) and the device file's time, and only then are renamed
// over the target. Whatever goes wrong, an existing target stays as it was.
//
// A file larger than one chunk arrives in "TARGET.kivo-partial", beside a record
// "TARGET.kivo-partial.from" of the device file it comes from (path, size, time).
// When the link is lost (unplug, reset, silence, a killed kivo) both stay, and the
// next copy of the same unchanged device file continues at the partial file's last
// whole chunk. Every other failure, and a signal that ends kivo (the user gave the
// copy up), removes them; so does a later copy that finds them stale. Smaller files
// use a temporary file of a random name, removed whatever happens.
//
// A target that the user named and that is a symbolic link is followed, and the
// file it leads to is written as above, in that file's own folder; a link met in
// a folder being copied into is neither followed nor replaced. A FIFO or a character device is
// written to directly once the whole file has arrived in a private temporary
// file; so is standard output ("-"). Any other kind of target is refused.
#pragma once

#include "copy/CopyTypes.h"
#include "copy/LocalDigest.h"

#include <memory>
#include <string>

namespace dtp {
class CDtpClient;
}

namespace copy {

class SafeDownload {
public:
    explicit SafeDownload(dtp::CDtpClient& client) : m_client(client) {}

    // Fetches `remote` (whose listed stamp is `stamp`) to `local`; false with the
    // reason in `problem` and the client's code, if any, in `code`. A symbolic link
    // at `local` is followed when `followLink`, and otherwise refused.
    bool Run(const std::string& remote, const std::string& local, const FileStamp& stamp,
             bool followLink, bool verify, std::string& problem, DWORD& code);

    // The suffix of the temporary files, followed by six random characters.
    static constexpr const char* kTemporarySuffix = ".kivo-";
    static constexpr const char* kPartialSuffix = ".kivo-partial";
    static constexpr const char* kRecordSuffix = ".from";
    // The target that stands for standard output.
    static constexpr const char* kStandardOutput = "-";

    // Whether `local` names standard output: "-" or one of the system's names of it.
    static bool NamesStandardOutput(const std::string& local);
    // The user's private folder for temporary files, with its trailing "/"; false
    // with the reason in `problem` when there is none that is safe to use.
    static bool TemporaryFolder(std::string& folder, std::string& problem);

private:
    bool Stream(const std::string& remote, const std::string& local, bool verify,
                std::string& problem, DWORD& code);
    bool RunResumable(const std::string& remote, const std::string& local, const FileStamp& stamp,
                      bool verify, std::string& problem, DWORD& code);
    bool FetchRest(const std::string& remote, const std::string& partial, std::uint64_t size,
                   std::uint64_t resumeAt, std::string& problem, DWORD& code);
    bool Fetch(const std::string& remote, const std::string& partial, std::string& problem,
               DWORD& code);
    static void SayWhenPcFull(const std::string& partial, std::string& problem);
    void FollowWhenVerifying(const std::string& partial, bool verify);
    bool Verify(const std::string& remote, const std::string& fetched, std::string& problem,
                DWORD& code);
    bool Finish(const std::string& remote, const std::string& partial, const std::string& local,
                const FileStamp& stamp, bool verify, std::string& problem, DWORD& code);

    dtp::CDtpClient& m_client;
    // The digest of the copy being fetched, while it is verified.
    std::unique_ptr<LocalDigest> m_digest;
};

} // namespace copy
