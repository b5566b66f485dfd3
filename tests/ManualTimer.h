#pragma once

#include "imaging/Timer.h"

#include <algorithm>
#include <vector>

// A timer whose clock stands still until the test moves it on: timeouts run in the order they
// come due, each at its own time, idle calls when the test says so, and nothing waits on real
// time.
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
    void addIdle(Callback callback, void* data) override { idle.push_back({0, callback, data}); }
    void removeIdle(Callback callback, void* data) override {
        const auto found = std::find_if(idle.begin(), idle.end(), [&](const Due& due) {
            return due.callback == callback && due.data == data;
        });
        if (found != idle.end())
            idle.erase(found);
    }
    // Calls the idle callbacks added before, once each, as the toolkit does when no event waits;
    // false when there were none.
    bool runIdle() {
        const std::vector<Due> now = idle;
        for (const Due& due : now)
            due.callback(due.data);
        return !now.empty();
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
    std::vector<Due> idle;
};
