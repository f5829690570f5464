// Waiting for a device to be plugged in (kivo --wait): the device interface
// directories are watched, so the device is seen the moment it registers.
#pragma once

#include <chrono>
#include <optional>

namespace cli {

// Returns once a device interface is present (true), or when `limit` has passed
// without one (false); without a limit it waits for as long as it takes.
bool WaitForDevice(std::optional<std::chrono::milliseconds> limit);

} // namespace cli
