#include "ui/ErrorReport.h"

#include <FL/fl_ask.H>

#include <iostream>

namespace {

void toolkitAlert(const std::string& text) {
    // The text is an argument, never the format: a "%" in it is shown as it stands.
    fl_alert("%s", text.c_str());
}

ErrorReport::Alert alert = toolkitAlert;
int reports = 0;

} // namespace

void ErrorReport::show(const std::string& text) {
    ++reports;
    std::cerr << "Error: " << text << std::endl;
    alert(text);
}

void ErrorReport::setAlert(Alert replacement) { alert = replacement ? replacement : toolkitAlert; }

int ErrorReport::count() { return reports; }
