// mount::DeviceLink: the one device client that every thread of a mount shares.
// The client has one packet buffer and answers one request at a time, so each
// use holds the link's lock for as long as its requests run; a long transfer
// holds it for one piece at a time, and waiting uses are served in turn. The link connects
// on first use, notices when the device has gone (the request fails for want of
// a link, or the device's interface has vanished), answers at once while it is
// gone, and connects again to whatever device interface is present next, so a
// device plugged back in works again without remounting.
#pragma once

#include "copy/Copy.h"
#include "mount/TurnLock.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace mount {

class DeviceLink : public copy::CopyClient {
public:
    DeviceLink();
    ~DeviceLink() override;

    // Takes the lock and makes sure a device is connected; 0, or -EIO with the
    // lock still held when there is no device that answers.
    [[nodiscard]] std::unique_lock<TurnLock> Acquire(int& error);

    // After a failed request, with the lock held: the errno that tells the caller
    // why, as a negative number. A lost link is noted, so the next Acquire
    // connects again.
    int Failure();
    // Whether the last failure (or GetResult()) means the link is gone rather
    // than that the device refused the request.
    bool LinkLost() const;
    // Whether another thread holds the link now or waits for it (a long
    // transfer, mostly).
    bool Busy();
    // Counts the connections made; a device handle is valid only within the
    // connection that opened it.
    std::uint64_t Connection() const { return m_connection; }

private:
    bool ConnectNow();

    TurnLock m_lock;
    bool m_lost = true;
    std::uint64_t m_connection = 0;
};

} // namespace mount
