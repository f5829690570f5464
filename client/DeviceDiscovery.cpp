// Device discovery over the device interface directories.
#include "client/DeviceDiscovery.h"

#include "link/DtpCore.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace dtp {
namespace {

// Scans the interface directories for character devices whose names start with the interface
// class. Names are sorted within a directory and the directories keep their order, so the same
// devices give the same first path each time. Both public functions scan afresh; FindDevicePath
// copies its result into this buffer.
char g_devicePath[DEVICE_PATH_SIZE];

// The present interfaces of one directory, sorted by name.
std::vector<std::string> PresentInterfaces(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A directory that cannot be opened counts as one without devices.
    if (dir == nullptr) {
        return names;
    }
    const std::size_t prefix = std::strlen(DEVICE_INTERFACE_CLASS);
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, DEVICE_INTERFACE_CLASS, prefix) != 0) {
            continue;
        }
        struct stat target {};
        // Joined without a separator, so each folder has to end in a slash.
        const std::string path = folder + entry->d_name;
        // stat follows symbolic links: a link to a character device counts, a dangling one is
        // passed over.
        if (stat(path.c_str(), &target) == 0 && S_ISCHR(target.st_mode)) {
            names.push_back(path);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> AllPresentInterfaces() {
    std::vector<std::string> paths;
    for (const std::string& folder : DeviceInterfaceDirectories()) {
        for (std::string& path : PresentInterfaces(folder)) {
            // Strictly less leaves room for the terminator: 255 bytes and the null fill the 256.
            // The memcpy in FindDevicePath relies on this.
            if (path.size() < DEVICE_PATH_SIZE) {
                paths.push_back(std::move(path));
            }
        }
    }
    return paths;
}

} // namespace

bool IsDevicePresent() {
    return !AllPresentInterfaces().empty();
}

const char* FindDevicePath() {
    g_devicePath[0] = '\0';
    const std::vector<std::string> paths = AllPresentInterfaces();
    if (!paths.empty()) {
        std::memcpy(g_devicePath, paths.front().c_str(), paths.front().size() + 1);
    }
    return g_devicePath;
}

} // namespace dtp
