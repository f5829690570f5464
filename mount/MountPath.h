// Paths of the mount ("/My Flash Disk/MP3/a.mp3") and the device's own
// ("\My Flash Disk\MP3\a.mp3").
#pragma once

#include <string>

namespace mount {

// The device's path of a mount path; false for a name that holds a backslash,
// which the device would take for a folder.
bool ToDevicePath(const std::string& path, std::string& devicePath);
// The folder that holds a device path, "\" for the root's entries.
std::string FolderOf(const std::string& devicePath);

} // namespace mount
