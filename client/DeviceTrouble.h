// Why the device cannot be used, said so that the user can mend it: no device in
// the folders searched, a device node the user may not open, or one that another
// program holds.
#pragma once

#include <string>

namespace dtp {

// One line without a trailing full stop, or an empty string when nothing is found
// wrong (the device is there and free, but does not answer). Opens the device node
// for a moment to test it.
std::string DescribeDeviceTrouble();

} // namespace dtp
