#pragma once

#include "imaging/Timer.h"

#include <vector>

// The timeouts of the real program, on std::chrono::steady_clock, run by the toolkit's event
// loop: a timeout is called when its time has come on that clock, never before it, so that a
// frame timed by it needs one wake-up of the event loop. The toolkit's own timeouts (FLTK 1.3)
// shorten a timeout added outside a timeout callback by how late the last one was called, so
// that they fire early and have to be waited for again; these wait on one timer of the system
// (a timerfd on CLOCK_MONOTONIC, the steady clock's) that the event loop watches as it watches
// the display. The idle calls are the toolkit's.
class ToolkitTimer : public Timer {
public:
    // The one toolkit timer of the program.
    static ToolkitTimer& shared();

    ToolkitTimer();
    ~ToolkitTimer() override;
    ToolkitTimer(const ToolkitTimer&) = delete;
    ToolkitTimer& operator=(const ToolkitTimer&) = delete;

    double now() const override;
    // A negative or not-a-number delay is no delay: the call comes at the next round of the
    // event loop. Calls due at the same time come in the order they were added.
    void add(double seconds, Callback callback, void* data) override;
    // Within a callback of this timer: seconds after that callback was due (from now when that
    // is more than 50 ms past, as the toolkit's repeat does); elsewhere as add().
    void repeat(double seconds, Callback callback, void* data) override;
    void remove(Callback callback, void* data) override;
    bool has(Callback callback, void* data) const override;
    void addIdle(Callback callback, void* data) override;
    void removeIdle(Callback callback, void* data) override;

private:
    struct Pending {
        double due;
        Callback callback;
        void* data;
    };

    static void ready(int fd, void* timer);
    void insert(double due, Callback callback, void* data);
    // Sets the system's timer to the first pending call, or stops it when none is pending.
    void arm();
    // Calls what is due now, one at a time, so that a callback may add or remove others, or
    // run an event loop of its own (a message box) in which later calls still come.
    void runDue();

    static constexpr double notArmed = -1.0;

    int fd = -1;
    // The due time the system's timer is set to; notArmed when it is stopped or has fired.
    double armedDue = notArmed;
    // Sorted by due time; the first is the next.
    std::vector<Pending> pending;
    // While a callback runs: when it was due; nested callbacks keep their own.
    double runningDue = 0.0;
    int running = 0;
};
