// Time conversions, the tick seam and the manual-reset event.
#include "platform/Platform.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Checks conversions between Unix times, FILETIME and SYSTEMTIME, then the replaceable tick
// source, then an event shared by two threads. Conversions are tested mainly by going there and
// back, with one fixed value to pin the starting point. The tick source outlives the call that
// sets it, so the test that replaces it also puts the real clock back.
TEST(FileTime, UnixTimesRoundTripThroughFileTime) {
    const FILETIME epoch = platform::FileTimeFromUnix(0);
    // The 100-nanosecond steps from 1 January 1601 to 1 January 1970; a round trip alone would not
    // notice a wrong offset.
    EXPECT_EQ((std::uint64_t{epoch.dwHighDateTime} << 32) | epoch.dwLowDateTime,
              116444736000000000ULL);
    for (const std::time_t t : {std::time_t{0}, std::time_t{1'700'000'000}, std::time_t{-86400}}) {
        EXPECT_EQ(platform::UnixFromFileTime(platform::FileTimeFromUnix(t)), t);
    }
}

TEST(FileTime, SystemTimeConversionKeepsEveryField) {
    const SYSTEMTIME leapDay{2024, 2, 4, 29, 23, 59, 58, 123};
    FILETIME fileTime{};
    ASSERT_TRUE(platform::SystemTimeToFileTime(leapDay, fileTime));
    SYSTEMTIME back{};
    ASSERT_TRUE(platform::FileTimeToSystemTime(fileTime, back));
    // Comparing raw memory includes the day of the week, so it must come back as 4, a Thursday.
    EXPECT_EQ(std::memcmp(&back, &leapDay, sizeof back), 0);
}

TEST(FileTime, ImpossibleDatesAreRefused) {
    FILETIME fileTime{};
    // 2023 is no leap year and April has 30 days; 1600 lies before 1601, where FILETIME starts
    // counting.
    for (const SYSTEMTIME& bad :
         {SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0}, SYSTEMTIME{2023, 13, 0, 1, 0, 0, 0, 0},
          SYSTEMTIME{2023, 4, 0, 31, 0, 0, 0, 0}, SYSTEMTIME{1600, 1, 0, 1, 0, 0, 0, 0},
          SYSTEMTIME{2023, 1, 0, 1, 24, 0, 0, 0}}) {
        EXPECT_FALSE(platform::SystemTimeToFileTime(bad, fileTime))
            << bad.wYear << "-" << bad.wMonth;
    }
}

TEST(TickCount, TestsCanReplaceTheClock) {
    platform::SetTickSource([] { return DWORD{0xFFFFFFF0}; });
    EXPECT_EQ(platform::GetTickCount(), 0xFFFFFFF0u);
    platform::SetTickSource(nullptr);
    const DWORD before = platform::GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives 32.
    EXPECT_GE(platform::GetTickCount() - before, 20u);
}

TEST(ManualResetEvent, StaysSetForEveryWaiterUntilReset) {
    platform::ManualResetEvent event;
    EXPECT_FALSE(event.Wait(0));
    std::thread setter([&] { event.Set(); });
    EXPECT_TRUE(event.Wait(5000));
    setter.join();
    // The wait before did not use up the signal, as an auto-reset event would.
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.Wait(10));
}

} // namespace
