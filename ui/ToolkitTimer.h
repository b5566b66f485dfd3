#pragma once

#include "imaging/Timer.h"

// The toolkit's timeouts on std::chrono::steady_clock: the timer of the real program.
class ToolkitTimer : public Timer {
public:
    // The one toolkit timer, which holds no state of its own.
    static ToolkitTimer& shared();

    double now() const override;
    void add(double seconds, Callback callback, void* data) override;
    void repeat(double seconds, Callback callback, void* data) override;
    void remove(Callback callback, void* data) override;
    bool has(Callback callback, void* data) const override;
    void addIdle(Callback callback, void* data) override;
    void removeIdle(Callback callback, void* data) override;
};
