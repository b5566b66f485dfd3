#include "ui/ToolkitTimer.h"

#include <FL/Fl.H>

#include <chrono>

ToolkitTimer& ToolkitTimer::shared() {
    static ToolkitTimer timer;
    return timer;
}

double ToolkitTimer::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ToolkitTimer::add(double seconds, Callback callback, void* data) {
    Fl::add_timeout(seconds, callback, data);
}

void ToolkitTimer::repeat(double seconds, Callback callback, void* data) {
    Fl::repeat_timeout(seconds, callback, data);
}

void ToolkitTimer::remove(Callback callback, void* data) {
    Fl::remove_timeout(callback, data);
}

bool ToolkitTimer::has(Callback callback, void* data) const {
    return Fl::has_timeout(callback, data) != 0;
}

void ToolkitTimer::addIdle(Callback callback, void* data) {
    Fl::add_idle(callback, data);
}

void ToolkitTimer::removeIdle(Callback callback, void* data) {
    Fl::remove_idle(callback, data);
}
