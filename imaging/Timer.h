#pragma once

// The clock, the timeouts and the idle calls that the dialogs, the application and its playback
// wait on. The program uses the toolkit's (ToolkitTimer, in ui); a test puts in a timer whose time
// it moves on itself, so that nothing waits on real time. Every callback runs on the toolkit's
// thread.
class Timer {
public:
    using Callback = void (*)(void* data);

    virtual ~Timer() = default;

    // Seconds on a steady clock from a fixed origin.
    virtual double now() const = 0;
    // Calls callback(data) once, seconds from now.
    virtual void add(double seconds, Callback callback, void* data) = 0;
    // Only from within a callback of this timer: calls it again seconds after it was due, so
    // that a timeout repeated this way keeps its rate.
    virtual void repeat(double seconds, Callback callback, void* data) = 0;
    // Drops every pending call of callback with data.
    virtual void remove(Callback callback, void* data) = 0;
    virtual bool has(Callback callback, void* data) const = 0;
    // Calls callback(data) whenever no event waits to be handled, until it is removed.
    virtual void addIdle(Callback callback, void* data) = 0;
    virtual void removeIdle(Callback callback, void* data) = 0;
};
