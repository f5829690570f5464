// Conversions between POSIX times, FILETIME and SYSTEMTIME.
#include "platform/FileTime.h"

#include <cstdint>

namespace platform {
namespace {

// Turns each time into one 64-bit count of 100-nanosecond ticks since 1601 and works from there.
// Calendar fields are filled by the C library from whole seconds since 1970, with the milliseconds
// taken from the ticks; the way back checks the fields, lets timegm count the seconds and rebuilds
// the ticks.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDifference = 11'644'473'600;

std::uint64_t ToTicks(const FILETIME& fileTime) {
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. High 1 and low 0 give 4294967296.
    return (std::uint64_t{fileTime.dwHighDateTime} << 32) | fileTime.dwLowDateTime;
}

FILETIME FromTicks(std::uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

} // namespace

FILETIME FileTimeFromUnix(std::time_t seconds, long nanoseconds) {
    // Nanoseconds below a full tick are dropped: 250 ns adds 2 ticks.
    const std::int64_t ticks =
        (static_cast<std::int64_t>(seconds) + kEpochDifference) * kTicksPerSecond +
        nanoseconds / 100;
    // Times before 1601 become 0; a negative count cast to unsigned would turn into a far future
    // time.
    return FromTicks(ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks));
}

std::time_t UnixFromFileTime(const FILETIME& fileTime) {
    // The division is unsigned, so it rounds towards the earlier second even before 1970: half a
    // second before the epoch gives 11644473599, hence -1. The cast to signed must precede the
    // subtraction.
    return static_cast<std::time_t>(static_cast<std::int64_t>(ToTicks(fileTime) / kTicksPerSecond) -
                                    kEpochDifference);
}

namespace {

// The calendar fields of a FILETIME, in UTC or in the local time zone.
bool ToCalendar(const FILETIME& fileTime, SYSTEMTIME& systemTime,
                std::tm* (*convert)(const std::time_t*, std::tm*)) {
    const std::uint64_t ticks = ToTicks(fileTime);
    // Refuses counts that would be negative as signed 64-bit numbers, which also keeps the year
    // within a WORD.
    if (ticks >= 0x8000000000000000ULL) {
        return false;
    }
    const std::time_t seconds = UnixFromFileTime(fileTime);
    std::tm parts{};
    if (!convert(&seconds, &parts)) {
        return false;
    }
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    systemTime.wYear = static_cast<WORD>(parts.tm_year + 1900);
    systemTime.wMonth = static_cast<WORD>(parts.tm_mon + 1);
    systemTime.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    systemTime.wDay = static_cast<WORD>(parts.tm_mday);
    systemTime.wHour = static_cast<WORD>(parts.tm_hour);
    systemTime.wMinute = static_cast<WORD>(parts.tm_min);
    systemTime.wSecond = static_cast<WORD>(parts.tm_sec);
    // std::tm has no fraction, so it comes from the ticks: a remainder of 1'234'567 gives 123 ms.
    systemTime.wMilliseconds = static_cast<WORD>((ticks % kTicksPerSecond) / 10'000);
    return true;
}

} // namespace

bool FileTimeToSystemTime(const FILETIME& fileTime, SYSTEMTIME& systemTime) {
    return ToCalendar(fileTime, systemTime, gmtime_r);
}

bool FileTimeToLocalSystemTime(const FILETIME& fileTime, SYSTEMTIME& systemTime) {
    return ToCalendar(fileTime, systemTime, localtime_r);
}

bool SystemTimeToFileTime(const SYSTEMTIME& systemTime, FILETIME& fileTime) {
    // February has 29 days here whatever the year; the check after timegm settles common years.
    static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const SYSTEMTIME& t = systemTime;
    // The month is tested before it indexes the table. wDayOfWeek is ignored.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > kDaysInMonth[t.wMonth - 1] || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
        t.wMilliseconds > 999) {
        return false;
    }
    std::tm parts{};
    parts.tm_year = t.wYear - 1900;
    parts.tm_mon = t.wMonth - 1;
    parts.tm_mday = t.wDay;
    parts.tm_hour = t.wHour;
    parts.tm_min = t.wMinute;
    parts.tm_sec = t.wSecond;
    // timegm normalises parts in place: 29 February 2023 comes back as 1 March, so tm_mday no
    // longer matches.
    const std::time_t seconds = timegm(&parts);
    if (parts.tm_mday != t.wDay) { // 29 February of a common year rolled over
        return false;
    }
    fileTime = FileTimeFromUnix(seconds, long{t.wMilliseconds} * 1'000'000);
    return true;
}

} // namespace platform
