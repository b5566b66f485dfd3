#pragma once

#include <chrono>

// The schedule of a frame source that plays at a fixed rate. The first frame is due at start();
// each later one is due one period after the one before it, never earlier, so playback is never
// faster than the rate. A frame taken more than one period late (processing slower than the
// rate, or the program busy elsewhere) starts the schedule anew one period after it: playback
// slows down instead of rushing frames to catch up, and no frame is left out.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // std::domain_error "FramePacer - Invalid frame rate" unless framesPerSecond is a finite
    // number above 0.
    explicit FramePacer(double framesPerSecond);

    // The first frame is due at now.
    void start(Clock::time_point now);
    // When the next frame is due.
    Clock::time_point getDue() const { return due; }
    // Time left until the next frame is due at now; zero when it is due already.
    Clock::duration timeUntilDue(Clock::time_point now) const;
    // The frame that was due was taken at now; schedules the next one. now is when the frame
    // was asked for, before it is processed: processing that lasts longer than a period then
    // finds the next frame due already, and the source is never left waiting for it.
    void frameTaken(Clock::time_point now);

    Clock::duration getPeriod() const { return period; }

private:
    Clock::duration period;
    Clock::time_point due;
};
