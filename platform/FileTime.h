// Conversions between POSIX times, FILETIME and SYSTEMTIME (all UTC).
#pragma once

#include "platform/WinTypes.h"

#include <ctime>

namespace platform {

FILETIME FileTimeFromUnix(std::time_t seconds, long nanoseconds = 0);
// Seconds since 1970 of a FILETIME; times before 1970 give negative values.
std::time_t UnixFromFileTime(const FILETIME& fileTime);

// False when the time lies outside what SYSTEMTIME can hold (years 1601 to 30827).
bool FileTimeToSystemTime(const FILETIME& fileTime, SYSTEMTIME& systemTime);
// The same fields in the local time zone.
bool FileTimeToLocalSystemTime(const FILETIME& fileTime, SYSTEMTIME& systemTime);
// False when a field is out of its range (month 13, day 32, ...).
bool SystemTimeToFileTime(const SYSTEMTIME& systemTime, FILETIME& fileTime);

} // namespace platform
