// The device of the sync job reached through the device client, its transfers
// run in blocking mode.
#pragma once

#include "client/DtpClient.h"
#include "contacts/ContactDevice.h"

namespace contacts {

// Passes the sync job's device operations on to a device client, which it refers to but does not
// own, so the client must outlive it. Uploads, deletions and moves report just success or failure,
// while Download also tells a file missing on the device from other failures.
class CDtpContactDevice : public IContactDevice {
public:
    explicit CDtpContactDevice(dtp::CDtpClient& client) : m_client(client) {}

    void SetBlocking(bool blocking) override { m_client.SetBlocking(blocking); }
    void CreateDirectory(const std::string& devicePath) override;
    DownloadResult Download(const std::string& devicePath, const std::string& localPath) override;
    bool Upload(const std::string& localPath, const std::string& devicePath) override;
    bool DeleteFile(const std::string& devicePath) override {
        return m_client.RemoteDeleteFile(devicePath.c_str());
    }
    bool MoveFile(const std::string& from, const std::string& to) override {
        return m_client.RemoteMoveFile(from.c_str(), to.c_str());
    }
    bool Connected() override { return m_client.Connected(); }

private:
    dtp::CDtpClient& m_client;
};

} // namespace contacts
