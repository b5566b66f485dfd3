#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ToolkitLock.h"
#include "imaging/ErrorHandler.h"
#include "imaging/LibraryThreads.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include <exception>
#include <filesystem>
#include <iostream>

namespace {

// Errors before the event loop end the program (a damaged default project is not one of them: the
// application sets it aside and starts with a new one); errors inside it are reported where they
// happen and the program goes on.
int fail(const char* text) {
    std::cerr << "Error: " << text << std::endl;
    fl_alert("%s", text);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        // Before anything opens the display: the toolkit's options may name it.
        const CommandLine commandLine(argc, argv);
        if (!commandLine.isValid()) {
            std::cerr << "Error: " << commandLine.getError() << "\n"
                      << CommandLine::usage(std::filesystem::path(argv[0]).filename().string());
            return 2;
        }
        if (commandLine.isVersionWanted()) {
            std::cout << CommandLine::version();
            return 0;
        }
        ToolkitLock::install([] { Fl::lock(); }, [] { Fl::unlock(); });
        ErrorHandler::install();
        LibraryThreads::configureWindow(commandLine.getThreads());
        static Application application(argc, argv);
        if (!commandLine.getFileName().empty())
            application.openAtStart(commandLine.getFileName());
        return Application::instance().run();
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (...) {
        return fail("Unknown exception caught");
    }
}
