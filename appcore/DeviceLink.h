// CDeviceLink: what the main window and the transfer page need of the device
// client: connecting (which is also the ping), disconnecting, the link state, the
// window that receives the device's events, and the device's folder requests.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class QObject;
namespace copy {
class CopyClient;
}

class CDeviceLink {
public:
    virtual ~CDeviceLink() = default;

    // Opens the device when needed and sends the connect command; true when the
    // device replied.
    virtual bool Connect() = 0;
    virtual bool Disconnect() = 0;
    virtual bool Connected() = 0;
    // The ping of a window that does not sleep until the device answers: SendPing
    // sends it and returns at once (false when it cannot be sent); PingAnswered,
    // asked before the next one, tells whether the device answered it. A link that
    // cannot ping without waiting connects in SendPing and answers with that.
    virtual bool SendPing() { return Connect(); }
    virtual bool PingAnswered() { return Connected(); }
    // Why the device cannot be used, for the user, in one line; empty when nothing
    // is found wrong. Called while the device is not connected.
    virtual std::string Trouble() { return {}; }
    // Progress, errors and directory entries go to target from now on.
    virtual void SetTargetWindow(QObject* target) = 0;
    // Whether a device is there to connect to; a link that cannot look says the
    // device is there while it is connected.
    virtual bool DevicePresent() { return Connected(); }
    // Polls readable once the open device has hung up (unplugged), until Release;
    // -1 when the link cannot tell.
    virtual int HangUpDescriptor() const { return -1; }
    // Lets go of a device that is gone, without a word to it.
    virtual void Release() {}

    // Folder requests of the transfer page. A link without a device's file system
    // fails them all.
    // Asks for the listing of a folder pattern ("\My Flash Disk\*.*"); answers the
    // number of entries, which then arrive at the target window, or -1.
    virtual int RemoteEnumFiles(const char*) { return -1; }
    virtual bool RemoteGetDiskFreeSpace(const char*, std::uint64_t&) { return false; }
    virtual bool RemoteCreateDirectory(const char*) { return false; }

    // File management: renaming and deleting on the device, and removing the
    // probe folder of the storage card's lock test.
    virtual bool RemoteMoveFile(const char*, const char*) { return false; }
    virtual bool RemoteDeleteFile(const char*) { return false; }
    virtual bool RemoteDeleteTree(const char*) { return false; }
    virtual bool RemoteDeleteDirectory(const char*) { return false; }
    // Copying: whole-file transfers (one at a time, progress and errors going to
    // the target window), cancelling them, and the result of the last request with
    // its text.
    virtual bool Upload(const char*, const char*, int) { return false; }
    virtual bool Download(const char*, const char*, int) { return false; }
    // Stops the running transfer, deleting a partial download; waits about a second.
    virtual void Cancel(bool) {}
    virtual std::uint32_t GetResult() const { return 0; }
    virtual const char* GetStringResult(std::uint32_t) const { return ""; }
    // The SHA-256 of a device file, read back through the device's own requests.
    virtual bool RemoteFileDigest(const char*, std::array<std::uint8_t, 32>&) { return false; }
    // The client that batch copies run on, or nullptr for a link without a device.
    virtual copy::CopyClient* CopyingClient() { return nullptr; }
};
