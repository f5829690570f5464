// Conversions between OLE Automation dates (DATE: days since 30 December 1899,
// the fraction being the time of day) and SYSTEMTIME.
#pragma once

#include "platform/WinTypes.h"

namespace platform {

using DATE = double;

// Rounds to the nearest second and fills the day of week; milliseconds are 0.
// False for dates outside the years 100 to 9999 and for values that are not numbers.
bool VariantTimeToSystemTime(DATE date, SYSTEMTIME& systemTime);
// Ignores the day of week and the milliseconds. False when a field is out of
// its range (month 13, 30 February, hour 24, a year before 100 or after 9999).
bool SystemTimeToVariantTime(const SYSTEMTIME& systemTime, DATE& date);

} // namespace platform
