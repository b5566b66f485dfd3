#pragma once

#include <exception>
#include <string>

// Reports an error to the user without ending the program: "Error: " and the text on standard
// error, one report a line, and the text in the toolkit's alert box. Every toolkit callback that
// can fail (menu commands, dialog applies, clicks, frames) runs its work through guard(), so
// that an error never throws away the user's unsaved data.
class ErrorReport {
public:
    using Alert = void (*)(const std::string& text);

    static void show(const std::string& text);

    // Runs work; reports what it throws. Returns false when it threw.
    template <class Work> static bool guard(Work&& work) {
        try {
            work();
            return true;
        } catch (const std::exception& error) {
            show(error.what());
        } catch (...) {
            show("Unknown exception caught");
        }
        return false;
    }

    // Replaces the alert box (tests and headless runs); null restores the toolkit's alert.
    static void setAlert(Alert alert);
    // Number of reports shown so far.
    static int count();
};
