#pragma once

#include <FL/Fl.H>

#include <chrono>

// Runs the toolkit's event loop for the given time, so that timeouts (the dialogs' half-second
// apply) really fire.
inline void runEventsFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const double left =
            std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        Fl::wait(left > 0 ? left : 0);
    }
}
