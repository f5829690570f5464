// Waiting for a device over the device watcher's descriptor; where the system
// offers no watch, the directories are looked at a few times a second instead.
#include "cli/DeviceWait.h"

#include "client/DtpClient.h"

#include <algorithm>
#include <climits>
#include <poll.h>

namespace cli {
namespace {

constexpr std::chrono::milliseconds kLookAgain{250};

} // namespace

bool WaitForDevice(std::optional<std::chrono::milliseconds> limit) {
    using Clock = std::chrono::steady_clock;
    // Watching starts before the first look, so that a device registering in
    // between is not missed.
    dtp::CDeviceWatcher watcher;
    const Clock::time_point deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
    while (!dtp::IsDevicePresent()) {
        std::chrono::milliseconds wait = std::chrono::milliseconds::max();
        if (limit) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            wait = left;
        }
        if (watcher.Descriptor() < 0) {
            wait = std::min(wait, kLookAgain);
        }
        pollfd changes{watcher.Descriptor(), POLLIN, 0};
        const int timeout = wait == std::chrono::milliseconds::max()
                                ? -1
                                : int(std::min<long long>(wait.count(), INT_MAX));
        poll(&changes, watcher.Descriptor() >= 0 ? 1 : 0, timeout);
        watcher.TakeChanges();
    }
    return true;
}

} // namespace cli
