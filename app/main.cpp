#include "app/Application.h"
#include "app/ToolkitLock.h"
#include "imaging/ErrorHandler.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include <exception>
#include <iostream>

namespace {

// Errors before the event loop (a damaged default project) end the program; errors inside it
// are reported where they happen and the program goes on.
int fail(const char* text) {
    std::cerr << "Error: " << text;
    fl_alert("%s", text);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        ToolkitLock::install([] { Fl::lock(); }, [] { Fl::unlock(); });
        ErrorHandler::install();
        static Application application(argc, argv);
        return Application::instance().run();
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (...) {
        return fail("Unknown exception caught");
    }
}
