// Finding the device: the first present device interface in the device interface
// directories; CDeviceWatcher tells when to look again.
#pragma once

#include "client/DeviceWatcher.h"

#include <cstddef>

namespace dtp {

inline constexpr std::size_t DEVICE_PATH_SIZE = 256;

// True when at least one present device interface exists.
bool IsDevicePresent();

// The path of the first present device interface, or an empty string; the text
// lives in one buffer of the process, overwritten by the next call. Entries whose
// path does not fit DEVICE_PATH_SIZE bytes are passed over.
const char* FindDevicePath();

} // namespace dtp
