// The device interface directories, where both ends of the link meet: each holds
// one symbolic link per device interface, named after the interface class and
// pointing at the device node. Devices register there and the PC looks there.
// KIVO_DEVICE_DIR replaces the standard directories.
#pragma once

#include <string>
#include <vector>

namespace dtp {

// The interface class of the device's driver, as entry names begin with it.
inline constexpr char DEVICE_INTERFACE_CLASS[] = "{25DBCE51-6C8F-4A72-8A6D-B54C2B4FC835}";

// The directories searched, in order: KIVO_DEVICE_DIR alone when set; otherwise
// /dev/kivo/ and the per-user directory below.
std::vector<std::string> DeviceInterfaceDirectories();

// Where a user's simulated devices register: KIVO_DEVICE_DIR when set, else
// $XDG_RUNTIME_DIR/kivo/, else kivo-<uid> in the temporary directory. The latter
// two are created with mode 0700 when `create` is set; a directory that another
// user owns or others can write to is refused (empty result).
std::string UserDeviceDirectory(bool create);

} // namespace dtp
