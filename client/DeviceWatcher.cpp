// The device watcher over inotify(7): one watch per device interface directory,
// or, while a directory is missing, on its nearest existing parent until it comes.
#include "client/DeviceWatcher.h"

#include "link/DtpCore.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dtp {
namespace {

// An interface's link comes or goes, or is renamed in or out.
constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The missing directory, or a folder on its way, is created or renamed in.
constexpr std::uint32_t kParentEvents =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The directory itself when it exists, else its nearest existing parent.
std::string NearestExisting(const std::string& directory) {
    std::string path = WithoutSlash(directory);
    while (!IsDirectory(path)) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            return "/";
        }
        path.resize(slash);
    }
    return path;
}

// The name under `parent` on the way to `directory`: "kivo" for /run/user/1000
// and /run/user/1000/kivo.
std::string NextStep(const std::string& parent, const std::string& directory) {
    const std::string base = parent == "/" ? std::string() : parent;
    const std::string rest = WithoutSlash(directory).substr(base.size() + 1);
    return rest.substr(0, rest.find('/'));
}

} // namespace

CDeviceWatcher::CDeviceWatcher() : CDeviceWatcher(DeviceInterfaceDirectories()) {}

CDeviceWatcher::CDeviceWatcher(std::vector<std::string> directories)
    : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (std::string& directory : directories) {
        m_watches.push_back({std::move(directory), {}, -1});
    }
    if (m_fd < 0) {
        return;
    }
    for (Watch& watch : m_watches) {
        Arm(watch);
    }
}

CDeviceWatcher::~CDeviceWatcher() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

void CDeviceWatcher::Arm(Watch& watch) {
    const std::string target = NearestExisting(watch.directory);
    const bool present = target == WithoutSlash(watch.directory);
    // The same folder gives back the same descriptor; a folder made anew, a new one.
    const int descriptor =
        inotify_add_watch(m_fd, target.c_str(), present ? kEntryEvents : kParentEvents);
    // A folder on the way made just before the watch took hold would go unseen.
    if (!present && NearestExisting(watch.directory) != target) {
        watch.descriptor = descriptor;
        return Arm(watch);
    }
    if (watch.descriptor >= 0 && watch.descriptor != descriptor && !Shared(watch)) {
        inotify_rm_watch(m_fd, watch.descriptor);
    }
    watch.watched = target;
    watch.descriptor = descriptor;
}

bool CDeviceWatcher::Shared(const Watch& watch) const {
    // Two directories below one missing parent watch it through one descriptor.
    for (const Watch& other : m_watches) {
        if (&other != &watch && other.descriptor == watch.descriptor) {
            return true;
        }
    }
    return false;
}

bool CDeviceWatcher::Concerns(const Watch& watch, int descriptor, const char* name) const {
    if (descriptor != watch.descriptor) {
        return false;
    }
    if (name == nullptr || name[0] == '\0') {
        return true; // the watched folder itself went
    }
    if (watch.watched == WithoutSlash(watch.directory)) {
        return std::strncmp(name, DEVICE_INTERFACE_CLASS, std::strlen(DEVICE_INTERFACE_CLASS)) == 0;
    }
    return NextStep(watch.watched, watch.directory) == name;
}

bool CDeviceWatcher::TakeChanges() {
    if (m_fd < 0) {
        return false;
    }
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t count = read(m_fd, buffer, sizeof buffer);
        if (count <= 0) {
            if (count < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const char* name = event->len > 0 ? event->name : nullptr;
            for (const Watch& watch : m_watches) {
                changed = changed || Concerns(watch, event->wd, name) ||
                          (event->mask & IN_Q_OVERFLOW) != 0;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (changed) {
        for (Watch& watch : m_watches) {
            Arm(watch);
        }
    }
    return changed;
}

} // namespace dtp
