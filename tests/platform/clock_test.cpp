/*
 * Checks the clock layer that timing goes through: timeGetTime and Sleep use the real clock by
 * default, a fake clock that moves only when slept on or advanced after StartFakeClock, or
 * injected functions after SetClockForTesting, and ResetClock brings the real clock back.
 * FakeClockScope ties the fake clock to a scope, so a failing assertion still resets it before the
 * next test.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

namespace {

// Resetting in the destructor also runs when an ASSERT leaves the test early.
struct FakeClockScope {
    explicit FakeClockScope(uint32_t start) { StartFakeClock(start); }
    ~FakeClockScope() { ResetClock(); }
};

TEST(Clock, RealClockAdvancesByAtLeastTheTimeSlept) {
    uint32_t before = timeGetTime();
    Sleep(20);
    uint32_t after = timeGetTime();
    uint32_t elapsed = after - before;
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 2000u);
    Sleep(0);  // only yields
}

TEST(Clock, FakeClockStandsStillUntilSleptOrAdvanced) {
    FakeClockScope fake(1000);
    EXPECT_EQ(timeGetTime(), 1000u);
    EXPECT_EQ(timeGetTime(), 1000u);
    Sleep(16);
    EXPECT_EQ(timeGetTime(), 1016u);
    AdvanceFakeClock(4);
    EXPECT_EQ(timeGetTime(), 1020u);
    // Only Sleep counts here: AdvanceFakeClock moved the clock by 4 but is not in the slept total,
    // so 16 and not 20.
    EXPECT_EQ(FakeClockSleptMs(), 16u);
    std::thread other([] { Sleep(5); });  // every thread sees the same fake clock
    other.join();
    EXPECT_EQ(timeGetTime(), 1025u);
}

TEST(Clock, SpansStayRightAcrossTheThirtyTwoBitWrap) {
    // 0xFFFFFFF0 plus 0x20 is 0x1_0000_0010, which wraps to 0x10 in 32 bits, and 0x10 minus
    // 0xFFFFFFF0 wraps back to 0x20.
    FakeClockScope fake(0xFFFFFFF0u);
    uint32_t reference = timeGetTime();
    Sleep(0x20);
    uint32_t now = timeGetTime();
    EXPECT_EQ(now, 0x10u);
    EXPECT_EQ(now - reference, 0x20u);
    EXPECT_TRUE(now - reference >= 0x1Fu) << "an unsigned span compares as elapsed time";
}

TEST(Clock, LocalDateTimeMatchesTheCalendar) {
    // With TZ set to UTC, local time equals gmtime, so the two readings can be compared field by
    // field.
    setenv("TZ", "UTC", 1);
    tzset();
    time_t before = time(nullptr);
    LocalDateTime now = GetLocalDateTime();
    tm expected{};
    gmtime_r(&before, &expected);
    EXPECT_EQ(now.year, expected.tm_year + 1900);
    EXPECT_EQ(now.month, expected.tm_mon + 1);  // 1-12, not 0-11
    EXPECT_EQ(now.day, expected.tm_mday);
    EXPECT_EQ(now.dayOfWeek, expected.tm_wday);
    EXPECT_EQ(now.hour, expected.tm_hour);
    EXPECT_LT(now.milliseconds, 1000);
}

uint32_t gCustomNow = 77;
uint32_t gCustomSlept = 0;

TEST(Clock, InjectedFunctionsAreUsedUntilReset) {
    // gCustomSlept is global and outlives a single run, so it is zeroed first.
    gCustomSlept = 0;  // a repeated run starts from nothing slept, as the first one does
    SetClockForTesting([] { return gCustomNow; }, [](uint32_t ms) { gCustomSlept += ms; });
    EXPECT_EQ(timeGetTime(), 77u);
    Sleep(9);
    EXPECT_EQ(gCustomSlept, 9u);
    ResetClock();
    uint32_t before = timeGetTime();
    Sleep(2);
    EXPECT_EQ(gCustomSlept, 9u) << "the real sleep is back";
    EXPECT_GE(timeGetTime() - before, 2u);
}

}  // namespace
