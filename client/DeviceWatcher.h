// dtp::CDeviceWatcher: notices at once when a device interface comes or goes in
// the device interface directories, including a directory that is created or
// removed itself, so a program need not poll for its device. It has no thread:
// its descriptor polls readable when something happened, and TakeChanges reads it.
#pragma once

#include <string>
#include <vector>

namespace dtp {

class CDeviceWatcher {
public:
    // Watches the directories that discovery searches at this moment.
    CDeviceWatcher();
    // Watches `directories` (each ending in "/"); for tests.
    explicit CDeviceWatcher(std::vector<std::string> directories);
    ~CDeviceWatcher();
    CDeviceWatcher(const CDeviceWatcher&) = delete;
    CDeviceWatcher& operator=(const CDeviceWatcher&) = delete;

    // Polls readable when something may have changed; -1 when the system offers no
    // way to watch (then only polling finds devices).
    int Descriptor() const { return m_fd; }
    // Reads what happened without waiting; true when a device interface may have
    // come or gone since the last call. Follows directories that appeared or went.
    bool TakeChanges();

private:
    struct Watch {
        std::string directory; // the directory to watch for interfaces
        std::string watched;   // it, or while it is missing its nearest existing parent
        int descriptor = -1;
    };

    void Arm(Watch& watch);
    bool Shared(const Watch& watch) const;
    bool Concerns(const Watch& watch, int descriptor, const char* name) const;

    int m_fd = -1;
    std::vector<Watch> m_watches;
};

} // namespace dtp
