// OLE Automation dates to and from calendar dates.
#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Checks the two conversions between a DATE, a count of days whose fraction is the time of day,
// and a SYSTEMTIME. A table of pairs is run forwards field by field, and the computed time is then
// turned back into the DATE it came from. Two further tests cover rounding to whole seconds and
// the input that each direction must refuse. Both conversions report failure by their result, so
// that is tested before the output is read.
struct DateCase {
    DATE date;
    SYSTEMTIME time; // year, month, day of week, day, hour, minute, second
};

TEST(OleDateTest, ConvertsBothWays) {
    // Day 0 is 30 December 1899. Below zero the fraction still counts forwards from midnight:
    // -1.25 is one day back, 29 December, and then a quarter of a day on, 06:00.
    const DateCase cases[] = {
        {0.0, {1899, 12, 6, 30, 0, 0, 0, 0}},
        {1.5, {1899, 12, 0, 31, 12, 0, 0, 0}},
        {-1.25, {1899, 12, 5, 29, 6, 0, 0, 0}},
        {45352.0, {2024, 3, 5, 1, 0, 0, 0, 0}},
        {45351.0, {2024, 2, 4, 29, 0, 0, 0, 0}},
        {-657434.0, {100, 1, 5, 1, 0, 0, 0, 0}},
        {2958465.0 + 86399.0 / 86400.0, {9999, 12, 5, 31, 23, 59, 59, 0}},
    };
    for (const DateCase& test : cases) {
        SYSTEMTIME time{};
        ASSERT_TRUE(VariantTimeToSystemTime(test.date, time)) << test.date;
        EXPECT_EQ(time.wYear, test.time.wYear) << test.date;
        EXPECT_EQ(time.wMonth, test.time.wMonth) << test.date;
        EXPECT_EQ(time.wDayOfWeek, test.time.wDayOfWeek) << test.date;
        EXPECT_EQ(time.wDay, test.time.wDay) << test.date;
        EXPECT_EQ(time.wHour, test.time.wHour) << test.date;
        EXPECT_EQ(time.wSecond, test.time.wSecond) << test.date;
        DATE back = 0.0;
        ASSERT_TRUE(SystemTimeToVariantTime(time, back));
        EXPECT_DOUBLE_EQ(back, test.date);
    }
}

TEST(OleDateTest, RoundsToTheNearestSecond) {
    SYSTEMTIME time{};
    // 0.4 seconds before midnight is still 29 February 2024; rounding must carry through hour, day
    // and month to 1 March.
    ASSERT_TRUE(VariantTimeToSystemTime(45352.0 - 0.4 / 86400.0, time));
    EXPECT_EQ(time.wDay, 1);
    EXPECT_EQ(time.wHour, 0);
    // 59.6 seconds round to 60, which must show as minute 1, second 0.
    ASSERT_TRUE(VariantTimeToSystemTime(45352.0 + 59.6 / 86400.0, time));
    EXPECT_EQ(time.wMinute, 1);
    EXPECT_EQ(time.wSecond, 0);
    EXPECT_EQ(time.wMilliseconds, 0);
}

TEST(OleDateTest, RejectsWhatIsNoDate) {
    SYSTEMTIME time{};
    // One day below the lowest date of the table above, and next one day above the highest.
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, time));
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, time));
    // NaN compares false with any bound, so it needs a refusal of its own.
    EXPECT_FALSE(VariantTimeToSystemTime(0.0 / 0.0, time));
    DATE date = 0.0;
    const SYSTEMTIME invalid[] = {
        {2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0, 0},
        {99, 1, 0, 1, 0, 0, 0, 0},    {2024, 1, 0, 1, 24, 0, 0, 0},
    };
    for (const SYSTEMTIME& t : invalid) {
        EXPECT_FALSE(SystemTimeToVariantTime(t, date))
            << t.wYear << "-" << t.wMonth << "-" << t.wDay;
    }
}

} // namespace
} // namespace platform
