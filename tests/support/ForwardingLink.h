// CForwardingLink: a device link that passes every request on to the program's
// device client, for tests that watch or change a few of them.
#pragma once

#include "appcore/DeviceClient.h"

// Hands each CDeviceLink call with unchanged arguments to the global g_deviceClient and returns
// its answer. The class has no state of its own, so connection, results and running transfers are
// shared by all objects of it and by other users of that client. A test derives from it and
// overrides just the calls it wants to watch or alter.
class CForwardingLink : public CDeviceLink {
public:
    bool Connect() override { return g_deviceClient.Connect(); }
    bool Disconnect() override { return g_deviceClient.Disconnect(); }
    bool Connected() override { return g_deviceClient.Connected(); }
    std::string Trouble() override { return g_deviceClient.Trouble(); }
    void SetTargetWindow(QObject* target) override { g_deviceClient.SetTargetWindow(target); }
    int RemoteEnumFiles(const char* path) override { return g_deviceClient.RemoteEnumFiles(path); }
    // The client writes straight into the caller's `bytes`; an override that fakes the free space
    // has to fill it itself.
    bool RemoteGetDiskFreeSpace(const char* path, std::uint64_t& bytes) override {
        return g_deviceClient.RemoteGetDiskFreeSpace(path, bytes);
    }
    bool RemoteCreateDirectory(const char* path) override {
        return g_deviceClient.RemoteCreateDirectory(path);
    }
    bool RemoteMoveFile(const char* from, const char* to) override {
        return g_deviceClient.RemoteMoveFile(from, to);
    }
    bool RemoteDeleteFile(const char* path) override {
        return g_deviceClient.RemoteDeleteFile(path);
    }
    bool RemoteDeleteTree(const char* path) override {
        return g_deviceClient.RemoteDeleteTree(path);
    }
    bool RemoteDeleteDirectory(const char* path) override {
        return g_deviceClient.RemoteDeleteDirectory(path);
    }
    // The source comes first, as in Download, so the local and remote paths change places between
    // the two.
    bool Upload(const char* local, const char* remote, int flag) override {
        return g_deviceClient.Upload(local, remote, flag);
    }
    bool Download(const char* remote, const char* local, int flag) override {
        return g_deviceClient.Download(remote, local, flag);
    }
    void Cancel(bool deletePartial) override { g_deviceClient.Cancel(deletePartial); }
    std::uint32_t GetResult() const override { return g_deviceClient.GetResult(); }
    const char* GetStringResult(std::uint32_t code) const override {
        return g_deviceClient.GetStringResult(code);
    }
    bool RemoteFileDigest(const char* path, std::array<std::uint8_t, 32>& digest) override {
        return g_deviceClient.RemoteFileDigest(path, digest);
    }
    // This is the client's own pointer, so work done through it bypasses the overrides of a
    // derived link.
    copy::CopyClient* CopyingClient() override { return g_deviceClient.CopyingClient(); }
};
