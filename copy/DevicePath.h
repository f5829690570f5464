// Device paths ("\My Flash Disk\MP3\a.mp3"): joining, splitting, patterns, and
// which local names the device can hold. The one place these rules live.
#pragma once

#include <string>

namespace copy {

// A folder and a name with exactly one backslash between them.
std::string JoinDevicePath(const std::string& folder, const std::string& name);
// The last component of a device path: "a.mp3" of "\My Flash Disk\MP3\a.mp3".
std::string DeviceBaseName(const std::string& path);
// The folder of a device path, without its trailing backslash: "\My Flash Disk\MP3"
// of "\My Flash Disk\MP3\a.mp3"; "" for an entry of the root.
std::string DeviceFolderOf(const std::string& path);
// Whether two device paths name the same entry: the device ignores the case of
// names.
bool SameDevicePath(const std::string& one, const std::string& other);
// Whether the last component of a device path is a name pattern ("*.mp3", "a?.txt").
bool HasDeviceWildcard(const std::string& path);
// Whether the device can hold a file or folder of this name; when not, `why` says
// so in the user's words.
bool IsDeviceName(const std::string& name, std::string& why);

} // namespace copy
