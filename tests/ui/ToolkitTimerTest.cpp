#include "ui/ToolkitTimer.h"

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Each call notes when it came and under which name.
class ToolkitTimerTest : public ::testing::Test {
protected:
    struct Call {
        ToolkitTimerTest* test;
        int name;
    };

    static void note(void* data) {
        const Call* call = static_cast<Call*>(data);
        call->test->calls.push_back(call->name);
        call->test->times.push_back(call->test->timer.now());
    }

    // Runs the event loop until count calls came, or two seconds passed; the rounds it took.
    int runUntil(std::size_t count) {
        const double end = timer.now() + 2.0;
        int rounds = 0;
        while (calls.size() < count && timer.now() < end) {
            Fl::wait(end - timer.now());
            ++rounds;
        }
        return rounds;
    }

    ToolkitTimer timer;
    std::vector<int> calls;
    std::vector<double> times;
};

TEST_F(ToolkitTimerTest, ACallAddedAfterALateOneStillWaitsItsWholeTimeInOneWakeUp) {
    // The toolkit's own timeouts would bring the second call early by how late the first was.
    Call late{this, 1};
    timer.add(0.001, note, &late);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ASSERT_EQ(runUntil(1), 1);
    Call next{this, 2};
    const double due = timer.now() + 0.03;
    timer.add(0.03, note, &next);
    EXPECT_EQ(runUntil(2), 1);
    ASSERT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_GE(times[1], due);
}

TEST_F(ToolkitTimerTest, CallsComeInTheOrderOfTheirTimesAndARemovedOneNever) {
    Call first{this, 1}, second{this, 2}, third{this, 3}, removed{this, 4}, same{this, 5};
    const double start = timer.now();
    timer.add(0.03, note, &third);
    timer.add(0.01, note, &first);
    timer.add(0.02, note, &removed);
    timer.add(0.02, note, &second);
    timer.add(0.03, note, &same);
    EXPECT_TRUE(timer.has(note, &removed));
    timer.remove(note, &removed);
    EXPECT_FALSE(timer.has(note, &removed));
    EXPECT_TRUE(timer.has(note, &second));
    runUntil(4);
    // Once more, for a removed call that would still come.
    Fl::wait(0.05);
    ASSERT_EQ(calls, (std::vector<int>{1, 2, 3, 5}));
    EXPECT_GE(times[0], start + 0.01);
    EXPECT_GE(times[1], start + 0.02);
    EXPECT_GE(times[2], start + 0.03);
    EXPECT_FALSE(timer.has(note, &second));
}

// Repeats itself every 10 ms from when it was due, five times.
struct Repeating {
    ToolkitTimer* timer;
    std::vector<double> times;
    static void tick(void* data) {
        Repeating* self = static_cast<Repeating*>(data);
        self->times.push_back(self->timer->now());
        if (self->times.size() < 5)
            self->timer->repeat(0.01, tick, self);
    }
};

TEST_F(ToolkitTimerTest, ARepeatedCallKeepsItsRateFromWhenItWasDue) {
    Repeating repeating{&timer, {}};
    const double start = timer.now();
    timer.add(0.01, Repeating::tick, &repeating);
    const double end = start + 2.0;
    while (repeating.times.size() < 5 && timer.now() < end)
        Fl::wait(end - timer.now());
    ASSERT_EQ(repeating.times.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_GE(repeating.times[k], start + 0.01 * (k + 1)) << k;
    EXPECT_FALSE(timer.has(Repeating::tick, &repeating));
}

// Adds itself again at once, every time it is called.
struct Again {
    ToolkitTimer* timer;
    int count = 0;
    static void call(void* data) {
        Again* self = static_cast<Again*>(data);
        ++self->count;
        self->timer->add(0.0, call, self);
    }
};

// Runs an event loop of its own, as a message box does, until the other call came.
struct Nested {
    const std::vector<int>* calls;
    ToolkitTimer* timer;
    bool sawInner = false;
    static void call(void* data);
};

TEST_F(ToolkitTimerTest, ACallAddingItselfAtOnceComesOnceARound) {
    Again again{&timer};
    timer.add(0.0, Again::call, &again);
    for (int round = 0; round < 3; ++round)
        Fl::wait(1.0);
    EXPECT_EQ(again.count, 3);
    timer.remove(Again::call, &again);
    Fl::wait(0.02);
    EXPECT_EQ(again.count, 3);
}

void Nested::call(void* data) {
    Nested* self = static_cast<Nested*>(data);
    const double end = self->timer->now() + 2.0;
    while (self->calls->empty() && self->timer->now() < end)
        Fl::wait(end - self->timer->now());
    self->sawInner = !self->calls->empty();
}

TEST_F(ToolkitTimerTest, LaterCallsComeInsideAnEventLoopThatACallRuns) {
    Nested nested{&calls, &timer};
    Call inner{this, 1};
    timer.add(0.005, Nested::call, &nested);
    timer.add(0.02, note, &inner);
    const double end = timer.now() + 2.0;
    while (!nested.sawInner && timer.now() < end)
        Fl::wait(end - timer.now());
    EXPECT_TRUE(nested.sawInner);
    EXPECT_EQ(calls, (std::vector<int>{1}));
}

} // namespace
