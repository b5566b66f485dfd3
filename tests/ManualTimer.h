#pragma once

#include "ui/Timer.h"

#include <algorithm>
#include <vector>

// A timer whose clock stands still until the test moves it on: timeouts run in the order they
// come due, each at its own time, and nothing waits on real time.
class ManualTimer : public Timer {
public:
    double now() const override { return time; }
    void add(double seconds, Callback callback, void* data) override {
        pending.push_back({time + seconds, callback, data});
    }
    void repeat(double seconds, Callback callback, void* data) override {
        pending.push_back({firingDue + seconds, callback, data});
    }
    void remove(Callback callback, void* data) override {
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [&](const Due& due) {
                                         return due.callback == callback && due.data == data;
                                     }),
                      pending.end());
    }
    bool has(Callback callback, void* data) const override {
        return std::any_of(pending.begin(), pending.end(), [&](const Due& due) {
            return due.callback == callback && due.data == data;
        });
    }

    // Moves the clock on by seconds, running every timeout due until then (also those that the
    // timeouts add) at its time; the earliest first, those due at one time in the order added.
    void advance(double seconds) {
        const double end = time + seconds;
        for (;;) {
            const auto next =
                std::min_element(pending.begin(), pending.end(),
                                 [](const Due& a, const Due& b) { return a.at < b.at; });
            if (next == pending.end() || next->at > end)
                break;
            const Due due = *next;
            pending.erase(next);
            time = std::max(time, due.at);
            firingDue = due.at;
            due.callback(due.data);
        }
        time = end;
    }
    // How many timeouts wait.
    std::size_t size() const { return pending.size(); }

private:
    struct Due {
        double at;
        Callback callback;
        void* data;
    };
    double time = 0;
    double firingDue = 0;
    std::vector<Due> pending;
};
