#include "ui/ToolkitTimer.h"

#include <FL/Fl.H>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

// How far behind its due time a repeated call may start before it starts from now instead, as
// the toolkit's repeat_timeout does.
constexpr double repeatCatchUp = 0.05;

} // namespace

ToolkitTimer& ToolkitTimer::shared() {
    static ToolkitTimer timer;
    return timer;
}

ToolkitTimer::ToolkitTimer() {
    fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("ToolkitTimer - Cannot create the system's timer");
    Fl::add_fd(fd, FL_READ, ready, this);
}

ToolkitTimer::~ToolkitTimer() {
    Fl::remove_fd(fd);
    close(fd);
}

double ToolkitTimer::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ToolkitTimer::add(double seconds, Callback callback, void* data) {
    insert(now() + (seconds > 0 ? seconds : 0.0), callback, data);
}

void ToolkitTimer::repeat(double seconds, Callback callback, void* data) {
    if (!running) {
        add(seconds, callback, data);
        return;
    }
    const double current = now();
    double due = runningDue + (seconds > 0 ? seconds : 0.0);
    if (due < current - repeatCatchUp)
        due = current;
    insert(due, callback, data);
}

void ToolkitTimer::insert(double due, Callback callback, void* data) {
    const auto at = std::upper_bound(pending.begin(), pending.end(), due,
                                     [](double time, const Pending& p) { return time < p.due; });
    const bool first = at == pending.begin();
    pending.insert(at, Pending{due, callback, data});
    if (first)
        arm();
}

void ToolkitTimer::remove(Callback callback, void* data) {
    const auto gone = std::remove_if(pending.begin(), pending.end(), [&](const Pending& p) {
        return p.callback == callback && p.data == data;
    });
    if (gone == pending.end())
        return;
    pending.erase(gone, pending.end());
    arm();
}

bool ToolkitTimer::has(Callback callback, void* data) const {
    return std::any_of(pending.begin(), pending.end(),
                       [&](const Pending& p) { return p.callback == callback && p.data == data; });
}

void ToolkitTimer::addIdle(Callback callback, void* data) {
    Fl::add_idle(callback, data);
}

void ToolkitTimer::removeIdle(Callback callback, void* data) {
    Fl::remove_idle(callback, data);
}

void ToolkitTimer::arm() {
    const double target = pending.empty() ? notArmed : pending.front().due;
    if (target == armedDue)
        return;
    armedDue = target;
    itimerspec setting{};
    if (!pending.empty()) {
        // Relative to now on the same clock: a time already past gives the shortest wait the
        // system has (a zero would stop the timer instead).
        const double wait = std::max(pending.front().due - now(), 0.0);
        // Rounded up to the nanosecond: the call must not find itself a little early.
        const long long nanoseconds = std::max(1LL, static_cast<long long>(std::ceil(wait * 1e9)));
        setting.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1000000000LL);
        setting.it_value.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
    }
    timerfd_settime(fd, 0, &setting, nullptr);
}

void ToolkitTimer::ready(int, void* data) {
    static_cast<ToolkitTimer*>(data)->runDue();
}

void ToolkitTimer::runDue() {
    // The system's timer has fired and stopped; reading takes its readiness away.
    std::uint64_t expirations = 0;
    if (read(fd, &expirations, sizeof expirations) > 0)
        armedDue = notArmed;
    // What a callback adds for now comes in the next round of the event loop, not in this one:
    // a callback that keeps adding itself with no delay cannot hold the loop.
    const double current = now();
    while (!pending.empty() && pending.front().due <= current) {
        const Pending call = pending.front();
        pending.erase(pending.begin());
        arm();
        const double outerDue = runningDue;
        runningDue = call.due;
        ++running;
        call.callback(call.data);
        --running;
        runningDue = outerDue;
    }
    arm();
}
