// CDeviceClient: the program's one device client. It turns the client's progress,
// transfer errors and directory entries into window messages for one window, and
// is the client the transfer page's copy engine runs on.
#pragma once

#include "appcore/DeviceLink.h"
#include "client/DtpClient.h"
#include "copy/Copy.h"

#include <QObject>
#include <QPointer>

class CDeviceClient final : public copy::CopyClient, public CDeviceLink {
public:
    CDeviceClient() = default;
    // The hooks post to m_hTargetWnd: the receiver thread must be done with them
    // before it goes.
    ~CDeviceClient() override { Shutdown(); }

    bool Connect() override { return CDtpClient::Connect(); }
    bool Disconnect() override { return CDtpClient::Disconnect(); }
    bool Connected() override { return CDtpClient::Connected(); }
    bool SendPing() override { return CDtpClient::SendPing(); }
    bool PingAnswered() override { return CDtpClient::PingAnswered(); }
    std::string Trouble() override { return dtp::DescribeDeviceTrouble(); }
    void SetTargetWindow(QObject* target) override { m_hTargetWnd = target; }
    bool DevicePresent() override { return dtp::IsDevicePresent(); }
    int HangUpDescriptor() const override { return dtp::CDtpComm::Instance().HangUpDescriptor(); }
    void Release() override { Close(); }
    using CDtpClient::RemoteEnumFiles;
    int RemoteEnumFiles(const char* path) override {
        return CDtpClient::RemoteEnumFiles(path, false);
    }
    bool RemoteGetDiskFreeSpace(const char* path, std::uint64_t& freeBytes) override {
        return CDtpClient::RemoteGetDiskFreeSpace(path, freeBytes);
    }
    bool RemoteCreateDirectory(const char* path) override {
        return CDtpClient::RemoteCreateDirectory(path);
    }
    // File management.
    bool RemoteMoveFile(const char* from, const char* to) override {
        return CDtpClient::RemoteMoveFile(from, to);
    }
    bool RemoteDeleteFile(const char* path) override { return CDtpClient::RemoteDeleteFile(path); }
    bool RemoteDeleteTree(const char* path) override { return CDtpClient::RemoteDeleteTree(path); }
    bool RemoteDeleteDirectory(const char* path) override {
        return CDtpClient::RemoteDeleteDirectory(path);
    }

    // Copying.
    bool Upload(const char* local, const char* remote, int flag) override {
        return CDtpClient::Upload(local, remote, static_cast<dtp::TransmitFileFlag>(flag));
    }
    bool Download(const char* remote, const char* local, int flag) override {
        return CDtpClient::Download(remote, local, static_cast<dtp::TransmitFileFlag>(flag));
    }
    void Cancel(bool deletePartial) override { CDtpClient::Cancel(deletePartial); }
    std::uint32_t GetResult() const override { return CDtpClient::GetResult(); }
    const char* GetStringResult(std::uint32_t code) const override {
        return CDtpClient::GetStringResult(code);
    }
    bool RemoteFileDigest(const char* path, std::array<std::uint8_t, 32>& digest) override {
        return CDtpClient::RemoteFileDigest(path, digest);
    }
    copy::CopyClient* CopyingClient() override { return this; }

    // The receiver of the messages: set once on the user-interface thread before
    // any transfer or listing runs, only read afterwards.
    QPointer<QObject> m_hTargetWnd;

private:
    void OnReceiveData(const dtp::DtpTransFile& transfer) override;
    void OnSendData(const dtp::DtpTransFile& transfer) override;
    void OnError(DWORD code) override;
    // Every entry with its whole name, however long.
    void OnRemoteEnumEntry(int index, WIN32_FIND_DATAA& entry, const std::string& name) override;
};

extern CDeviceClient g_deviceClient;
