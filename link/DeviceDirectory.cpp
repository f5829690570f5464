// The device interface directories and the private per-user one.
#include "link/DeviceDirectory.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace dtp {
namespace {

// Builds the list of folders that hold device links. An override from the environment is taken as
// given, while the per-user folder is returned only after its owner and mode have been checked.
// Non-empty results end in a slash, so a file name can be appended directly.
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
        // User 1000 without TMPDIR gets /tmp/kivo-1000/.
        folder = WithSlash(tmp && *tmp ? tmp : "/tmp") + "kivo-" + std::to_string(getuid()) + "/";
    }
    if (create) {
        // The result is ignored because the folder may already exist; the check below decides
        // whatever happened here.
        mkdir(folder.c_str(), 0700);
    }
    return IsPrivateDirectory(folder) ? folder : std::string();
}

std::vector<std::string> DeviceInterfaceDirectories() {
    if (const char* overridden = std::getenv("KIVO_DEVICE_DIR"); overridden && *overridden) {
        return {WithSlash(overridden)};
    }
    std::vector<std::string> folders{"/dev/kivo/"};
    // Searching never creates the folder; a missing or refused one comes back empty and is left
    // out.
    if (std::string user = UserDeviceDirectory(false); !user.empty()) {
        folders.push_back(std::move(user));
    }
    return folders;
}

} // namespace dtp
