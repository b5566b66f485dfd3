#include "ScratchWorkingDirectory.h"
#include "imaging/ErrorHandler.h"

#include <gtest/gtest.h>

// After the test framework: the window system's header defines macros that clash with it.
#include <FL/Fl.H>
#include <FL/x.H>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Under a parallel test run the display server now and then refuses a new connection for a
// moment (about one in 4,500 when 30 clients connect and leave in a loop), and the toolkit ends
// the program at its first refusal. So the connection is made here, with a few more tries, and
// handed to the toolkit.
void connectToTheDisplay() {
    if (!std::getenv("DISPLAY"))
        return;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            fl_open_display(display);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int main(int argc, char** argv) {
    const ScratchWorkingDirectory scratch;
    ErrorHandler::install();
    connectToTheDisplay();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
