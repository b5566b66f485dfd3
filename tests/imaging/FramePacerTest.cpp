#include "imaging/FramePacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using Clock = FramePacer::Clock;
using std::chrono::milliseconds;

const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);

TEST(FramePacerTest, PeriodIsTheReciprocalOfTheRate) {
    EXPECT_EQ(FramePacer(25.0).getPeriod(), milliseconds(40));
    EXPECT_EQ(FramePacer(0.5).getPeriod(), milliseconds(2000));
}

class FramePacerRateTest : public testing::TestWithParam<double> {};

TEST_P(FramePacerRateTest, RefusesRatesThatAreNoRates) {
    try {
        FramePacer pacer(GetParam());
        ADD_FAILURE() << "accepted " << GetParam();
    } catch (const std::domain_error& error) {
        EXPECT_EQ(std::string(error.what()), "FramePacer - Invalid frame rate");
    }
}

INSTANTIATE_TEST_SUITE_P(NoRates, FramePacerRateTest,
                         testing::Values(0.0, -25.0, std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN()));

TEST(FramePacerTest, FirstFrameIsDueAtStart) {
    FramePacer pacer(25.0);
    pacer.start(t0);
    EXPECT_EQ(pacer.getDue(), t0);
    EXPECT_EQ(pacer.timeUntilDue(t0), Clock::duration::zero());
    EXPECT_EQ(pacer.timeUntilDue(t0 + milliseconds(5)), Clock::duration::zero());
}

TEST(FramePacerTest, FramesTakenOnTimeAreDueOnePeriodApart) {
    FramePacer pacer(25.0);
    pacer.start(t0);
    for (int frame = 0; frame < 100; ++frame) {
        ASSERT_EQ(pacer.getDue(), t0 + frame * milliseconds(40));
        pacer.frameTaken(pacer.getDue());
    }
    EXPECT_EQ(pacer.timeUntilDue(t0 + milliseconds(3990)), milliseconds(10));
}

TEST(FramePacerTest, SmallDelaysDoNotAddUp) {
    // Timers that fire 15 ms late every time keep the schedule of 40 ms per frame.
    FramePacer pacer(25.0);
    pacer.start(t0);
    for (int frame = 0; frame < 100; ++frame)
        pacer.frameTaken(pacer.getDue() + milliseconds(15));
    EXPECT_EQ(pacer.getDue(), t0 + 100 * milliseconds(40));
}

TEST(FramePacerTest, AFrameTakenLateDelaysTheFollowingOnesWithoutARush) {
    FramePacer pacer(25.0);
    pacer.start(t0);
    pacer.frameTaken(t0);
    // The second frame, due at 40 ms, is taken at 500 ms: the third is due a period later, not
    // at once to catch up.
    pacer.frameTaken(t0 + milliseconds(500));
    EXPECT_EQ(pacer.getDue(), t0 + milliseconds(540));
    pacer.frameTaken(pacer.getDue());
    EXPECT_EQ(pacer.getDue(), t0 + milliseconds(580));
}

TEST(FramePacerTest, SlowProcessingSlowsPlaybackDown) {
    // Each frame takes 100 ms to process, so each is taken as soon as the one before is done:
    // one frame per 100 ms, every frame due by the time it is taken, none skipped.
    FramePacer pacer(25.0);
    pacer.start(t0);
    Clock::time_point now = t0;
    for (int frame = 0; frame < 20; ++frame) {
        ASSERT_LE(pacer.getDue(), now) << "frame " << frame;
        pacer.frameTaken(now);
        now += milliseconds(100);
    }
    EXPECT_EQ(pacer.timeUntilDue(now), Clock::duration::zero());
}

TEST(FramePacerTest, ProcessingLongerThanAPeriodFindsTheNextFrameDueAlready) {
    // Each frame is taken when it is due and takes 45 ms to process at 25 frames per second:
    // whenever processing ends the next frame is due, so playback runs at the processing rate.
    FramePacer pacer(25.0);
    pacer.start(t0);
    Clock::time_point now = t0;
    for (int frame = 0; frame < 50; ++frame) {
        ASSERT_EQ(pacer.timeUntilDue(now), Clock::duration::zero()) << "frame " << frame;
        pacer.frameTaken(now);
        now += milliseconds(45);
    }
    EXPECT_EQ(pacer.timeUntilDue(now), Clock::duration::zero());
}

} // namespace
