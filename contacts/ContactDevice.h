// The device as the sync job needs it: one folder, two files fetched and sent
// whole, and whether the link is still up.
#pragma once

#include <string>

namespace contacts {

class IContactDevice {
public:
    enum class DownloadResult {
        Done,
        Missing, // the device has no such file: an empty copy was left
        Failed,  // the link or the device failed: the copy means nothing
    };

    virtual ~IContactDevice() = default;

    // Makes every transfer complete inside its call.
    virtual void SetBlocking(bool blocking) = 0;
    virtual void CreateDirectory(const std::string& devicePath) = 0;
    virtual DownloadResult Download(const std::string& devicePath,
                                    const std::string& localPath) = 0;
    virtual bool Upload(const std::string& localPath, const std::string& devicePath) = 0;
    // False when the file could not be deleted, a missing one included.
    virtual bool DeleteFile(const std::string& devicePath) = 0;
    // False when to exists already or the file could not be renamed.
    virtual bool MoveFile(const std::string& from, const std::string& to) = 0;
    virtual bool Connected() = 0;
};

} // namespace contacts
