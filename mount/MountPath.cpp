// Paths of the mount and of the device.
#include "mount/MountPath.h"

#include "copy/Copy.h"

namespace mount {

bool ToDevicePath(const std::string& path, std::string& devicePath) {
    if (path.find('\\') != std::string::npos) {
        return false;
    }
    devicePath = path;
    for (char& c : devicePath) {
        c = c == '/' ? '\\' : c;
    }
    return true;
}

std::string FolderOf(const std::string& devicePath) {
    const std::string folder = copy::DeviceFolderOf(devicePath);
    return folder.empty() ? "\\" : folder;
}

} // namespace mount
