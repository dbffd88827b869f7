#include <gtest/gtest.h>

#include <vector>

#include "engine/frame_loop.h"
#include "platform/clock.h"

namespace {

class FramePacing : public ::testing::Test {
protected:
    void SetUp() override {
        StartFakeClock(100000);
        gFrameTimer = FrameTimer{};
        gFrameTimer.reference = timeGetTime();
    }
    void TearDown() override { ResetClock(); }

    // Runs one early frame and returns the period it waited for.
    uint32_t EarlyFramePeriod() {
        uint32_t before = gFrameTimer.reference;
        EXPECT_EQ(WaitFrameTime(), 0);
        return gFrameTimer.reference - before;
    }
};

TEST_F(FramePacing, SixtyEarlyFramesAddUpToOneSecond) {
    SetFrameRate(60);
    for (int start = 0; start < 5; ++start) {
        uint32_t sum = 0;
        for (int i = 0; i < 60; ++i) {
            uint32_t p = EarlyFramePeriod();
            EXPECT_TRUE(p == 16 || p == 17) << p;
            sum += p;
        }
        EXPECT_TRUE(sum == 999 || sum == 1000) << sum;
    }
    EXPECT_EQ(timeGetTime(), gFrameTimer.reference);  // the limiter slept exactly the periods
}

TEST_F(FramePacing, ThirtyFramesPerSecondPattern) {
    SetFrameRate(30);
    std::vector<uint32_t> periods;
    for (int i = 0; i < 7; ++i) periods.push_back(EarlyFramePeriod());
    EXPECT_EQ(periods, (std::vector<uint32_t>{33, 33, 33, 34, 33, 33, 34}));
}

TEST_F(FramePacing, LatenessDecidesTheSkip) {
    struct Case {
        uint32_t late;     // ms beyond the period
        uint32_t skipping; // frame skipping setting
        uint8_t skip;      // expected skip-next
    };
    const Case cases[] = {
        {60, 1, 1},   // at least three periods late: skip when allowed
        {60, 0, 0},
        {60, 2, 0},   // only bit 0 counts
        {40, 1, 0},   // under three periods
        {300, 1, 0},  // 250 ms or more counts as on time
        {0, 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        SetFrameRate(60);
        gFrameTimer.frameSkipping = c.skipping;
        AdvanceFakeClock(16 + c.late);
        EXPECT_EQ(WaitFrameTime(), c.skip) << "late " << c.late << " skipping " << c.skipping;
        // The next period is measured from now, not from the missed deadline.
        EXPECT_EQ(gFrameTimer.reference, timeGetTime());
    }
}

TEST_F(FramePacing, FrameRateBelowOneNeverReachesTheLimiter) {
    SetFrameRate(0);
    EXPECT_EQ(gFrameTimer.framesPerSecond, 1);
    SetFrameRate(-5);
    EXPECT_EQ(gFrameTimer.framesPerSecond, 1);
    EXPECT_EQ(EarlyFramePeriod(), 1000u);
}

TEST_F(FramePacing, ClockWrapDoesNotLookLikeLateness) {
    StartFakeClock(0xFFFFFFF0u);
    gFrameTimer = FrameTimer{};
    gFrameTimer.reference = timeGetTime();
    SetFrameRate(60);
    EXPECT_EQ(EarlyFramePeriod(), 16u);
    EXPECT_EQ(EarlyFramePeriod(), 17u);
}

}  // namespace
