// Device discovery over the device interface directories.
#include "DeviceDiscovery.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dtp {
namespace {

char g_devicePath[DEVICE_PATH_SIZE];

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

// A directory only its owner, the current user, can change.
bool IsPrivateDirectory(const std::string& folder) {
    struct stat info {};
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The present interfaces of one directory, sorted by name.
std::vector<std::string> PresentInterfaces(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    const std::size_t prefix = std::strlen(DEVICE_INTERFACE_CLASS);
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, DEVICE_INTERFACE_CLASS, prefix) != 0) {
            continue;
        }
        struct stat target {};
        const std::string path = folder + entry->d_name;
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
            if (path.size() < DEVICE_PATH_SIZE) {
                paths.push_back(std::move(path));
            }
        }
    }
    return paths;
}

} // namespace

std::string UserDeviceDirectory(bool create) {
    if (const char* overridden = std::getenv("KIVO_DEVICE_DIR"); overridden && *overridden) {
        return WithSlash(overridden);
    }
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        folder = WithSlash(runtime) + "kivo/";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        folder = WithSlash(tmp && *tmp ? tmp : "/tmp") + "kivo-" + std::to_string(getuid()) + "/";
    }
    if (create) {
        mkdir(folder.c_str(), 0700);
    }
    return IsPrivateDirectory(folder) ? folder : std::string();
}

std::vector<std::string> DeviceInterfaceDirectories() {
    if (const char* overridden = std::getenv("KIVO_DEVICE_DIR"); overridden && *overridden) {
        return {WithSlash(overridden)};
    }
    std::vector<std::string> folders{"/dev/kivo/"};
    if (std::string user = UserDeviceDirectory(false); !user.empty()) {
        folders.push_back(std::move(user));
    }
    return folders;
}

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
