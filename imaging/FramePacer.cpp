#include "imaging/FramePacer.h"

#include <cmath>
#include <stdexcept>

FramePacer::FramePacer(double framesPerSecond) {
    if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0)
        throw std::domain_error("FramePacer - Invalid frame rate");
    period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / framesPerSecond));
}

void FramePacer::start(Clock::time_point now) {
    due = now;
}

FramePacer::Clock::duration FramePacer::timeUntilDue(Clock::time_point now) const {
    return now < due ? due - now : Clock::duration::zero();
}

void FramePacer::frameTaken(Clock::time_point now) {
    // Timers fire a little late: as long as a frame is taken within one period of its due time
    // the schedule is kept, so that these small delays do not add up to a slower rate.
    if (now - due > period)
        due = now + period;
    else
        due += period;
}
