// copy::SafeUpload: one PC file sent to a device path. A new file of one chunk
// goes straight to its name (and is removed again when the copy fails); a larger
// new file arrives under a temporary name and is then moved to its own. A file
// that replaces one on the device first arrives whole under a temporary name in
// the same device folder; only then is the old file deleted and the new one moved
// to its name, so a cancelled, failed, killed or unplugged copy leaves the old
// file whole. The device's move refuses an existing target, which is why the
// delete comes first and a short window remains between the two requests; the
// journal marks the temporary whole before the delete, so a copy cut off there
// is finished by the next connection.
#pragma once

#include "copy/CopyObserver.h"
#include "copy/UploadJournal.h"

#include <functional>
#include <string>

namespace dtp {
class CDtpClient;
}

namespace copy {

class SafeUpload {
public:
    SafeUpload(dtp::CDtpClient& client, UploadJournal& journal, CopyObserver& observer)
        : m_client(client), m_journal(journal), m_observer(observer) {}

    // Sends a PC file's bytes to a device path: true once the device holds them
    // all; false with the reason in the client's result.
    using Sender = std::function<bool(const std::string& local, const std::string& remote)>;
    // Replaces the client's chunked upload as the way the bytes travel; the
    // steps around it stay the same.
    void SetSender(Sender sender) { m_sender = std::move(sender); }

    // Copies `item`; false with the reason in `problem` and the code in `code`.
    bool Run(const CopyItem& item, const CopyOptions& options, std::string& problem, DWORD& code);

private:
    bool SendNew(const CopyItem& item, bool verify, std::string& problem, DWORD& code);
    bool SendNewUnderTemporaryName(const CopyItem& item, bool verify, std::string& problem,
                                   DWORD& code);
    // After a refused new file: the device's refusal in the user's words when it
    // is full.
    void SayWhenFull(const CopyItem& item, std::string& problem);
    bool Replace(const CopyItem& item, const CopyOptions& options, std::string& problem,
                 DWORD& code);
    bool RoomForBoth(const CopyItem& item, const CopyOptions& options, std::string& problem,
                     DWORD& code, bool& inPlace);
    bool Send(const std::string& local, const std::string& remote, bool verify,
              std::string& problem, DWORD& code);
    bool PutInPlace(const std::string& temporary, const std::string& target, std::string& problem,
                    DWORD& code);
    void Discard(const std::string& temporary);
    void TakeFailure(std::string& problem, DWORD& code) const;

    dtp::CDtpClient& m_client;
    UploadJournal& m_journal;
    CopyObserver& m_observer;
    Sender m_sender;
};

} // namespace copy
