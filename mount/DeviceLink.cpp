// The shared device client of a mount.
#include "mount/DeviceLink.h"

#include <cerrno>

namespace mount {
namespace {

bool MeansLinkLost(DWORD code) {
    return code == dtp::RESULT_SEND_FAILED || code == dtp::RESULT_LINK_RESET ||
           code == dtp::DTP_RESULT_CommandTimeOut || code == dtp::RESULT_NO_PROGRESS;
}

// The device's refusals that say what was wrong with the request itself.
int ErrnoOfRefusal(DWORD code) {
    switch (code & ~dtp::DTP_DEVICE_CODE) {
    case dtp::DTP_RESULT_TransmitPathNotExists:
        return ENOENT;
    case dtp::DTP_RESULT_DirectoryAlreadyExists:
        return EEXIST;
    case dtp::DTP_RESULT_FileSizeExceedLimit:
        return ENOSPC;
    case dtp::DTP_RESULT_ErrorFormat:
        // A name the wire cannot carry is refused before it is sent.
        return (code & dtp::DTP_DEVICE_CODE) != 0 ? EIO : EINVAL;
    default:
        return EIO;
    }
}

} // namespace

DeviceLink::DeviceLink() {
    SetBlocking(true);
}

DeviceLink::~DeviceLink() {
    // The hooks use this object's members: no call may run once they are gone.
    Shutdown();
}

std::unique_lock<TurnLock> DeviceLink::Acquire(int& error) {
    std::unique_lock lock(m_lock);
    error = 0;
    if (m_lost || !Connected()) {
        if (!ConnectNow()) {
            error = -EIO;
        }
    } else if (!dtp::IsDevicePresent()) {
        // Unplugged since the last request: say so at once rather than after a
        // request's time-out.
        m_lost = true;
        Close();
        error = -EIO;
    }
    return lock;
}

bool DeviceLink::ConnectNow() {
    // The device may come back under another node: look for it afresh.
    Close();
    if (!dtp::IsDevicePresent() || !Connect()) {
        m_lost = true;
        return false;
    }
    m_lost = false;
    ++m_connection;
    // What a killed or unplugged upload left on the device goes first.
    copy::CopyEngine(*this).RemoveLeftoverTemporaries();
    return true;
}

bool DeviceLink::Busy() {
    if (!m_lock.try_lock()) {
        return true;
    }
    m_lock.unlock();
    return false;
}

bool DeviceLink::LinkLost() const {
    return MeansLinkLost(GetResult()) || !dtp::IsDevicePresent();
}

int DeviceLink::Failure() {
    if (LinkLost()) {
        m_lost = true;
        return -EIO;
    }
    return -ErrnoOfRefusal(GetResult());
}

} // namespace mount
