#pragma once

#include "ui/ErrorReport.h"

#include <string>
#include <vector>

// Takes the place of the toolkit's modal alert box while it lives, so that a reported error
// never waits for a click in a test: the texts of the reports are kept for the test to read.
// One capture at a time; the toolkit's alert is back when it goes.
class AlertCapture {
public:
    AlertCapture() {
        recorded().clear();
        ErrorReport::setAlert(record);
    }
    ~AlertCapture() { ErrorReport::setAlert(nullptr); }
    AlertCapture(const AlertCapture&) = delete;
    AlertCapture& operator=(const AlertCapture&) = delete;

    // The texts of the alerts so far, in order.
    const std::vector<std::string>& texts() const { return recorded(); }

private:
    // The alert is a plain function, so what it records lives outside the object.
    static std::vector<std::string>& recorded() {
        static std::vector<std::string> texts;
        return texts;
    }
    static void record(const std::string& text) { recorded().push_back(text); }
};
