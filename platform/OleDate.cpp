// OLE Automation dates to and from calendar dates, on the proleptic Gregorian
// calendar, with day numbers counted as in the civil-from-days algorithm.
#include "platform/OleDate.h"

#include <cmath>
#include <cstdint>

namespace platform {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
// Day numbers of 30 December 1899 and of the first and last days that a DATE holds.
constexpr double kMinDate = -657'434.0;  // 1 January 100
constexpr double kMaxDate = 2'958'466.0; // 1 January 10000, excluded

// Days from 1 March of year 0 on the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + static_cast<std::int64_t>(dayOfEra);
}

void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146'097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

const std::int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);

bool IsLeapYear(unsigned year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned DaysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

} // namespace

bool VariantTimeToSystemTime(DATE date, SYSTEMTIME& systemTime) {
    if (!(date >= kMinDate && date < kMaxDate)) {
        return false;
    }
    // The whole part counts days; the fraction is the time of that day even for
    // dates before 1899, where -1.25 is 29 December 1899 at 06:00.
    const double wholeDays = std::trunc(date);
    auto dayNumber = static_cast<std::int64_t>(wholeDays);
    auto seconds = static_cast<std::int64_t>(
        std::llround(std::fabs(date - wholeDays) * static_cast<double>(kSecondsPerDay)));
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        ++dayNumber;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    const std::int64_t civilDays = kOleEpoch + dayNumber;
    CivilFromDays(civilDays, year, month, day);
    if (year < 100 || year > 9999) {
        return false;
    }
    // 1 March of year 0 was a Wednesday.
    const std::int64_t weekday = ((civilDays + 3) % 7 + 7) % 7;
    systemTime.wYear = static_cast<WORD>(year);
    systemTime.wMonth = static_cast<WORD>(month);
    systemTime.wDayOfWeek = static_cast<WORD>(weekday);
    systemTime.wDay = static_cast<WORD>(day);
    systemTime.wHour = static_cast<WORD>(seconds / 3600);
    systemTime.wMinute = static_cast<WORD>(seconds / 60 % 60);
    systemTime.wSecond = static_cast<WORD>(seconds % 60);
    systemTime.wMilliseconds = 0;
    return true;
}

bool SystemTimeToVariantTime(const SYSTEMTIME& systemTime, DATE& date) {
    const SYSTEMTIME& t = systemTime;
    if (t.wYear < 100 || t.wYear > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 ||
        t.wSecond > 59) {
        return false;
    }
    const std::int64_t dayNumber = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kOleEpoch;
    const double fraction =
        static_cast<double>(t.wHour * 3600 + t.wMinute * 60 + t.wSecond) / kSecondsPerDay;
    // Before 30 December 1899 the time is added away from zero.
    date = dayNumber >= 0 ? static_cast<double>(dayNumber) + fraction
                          : static_cast<double>(dayNumber) - fraction;
    return true;
}

} // namespace platform
