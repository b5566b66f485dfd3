#include "bench/KeptReport.h"

#include "ui/ErrorReport.h"

namespace {

// The alert is a plain function, so the text it keeps lives outside any object.
std::string reported;

} // namespace

KeptReport::KeptReport() {
    reported.clear();
    ErrorReport::setAlert(keep);
}

KeptReport::~KeptReport() {
    ErrorReport::setAlert(nullptr);
}

const std::string& KeptReport::text() const {
    return reported;
}

void KeptReport::keep(const std::string& text) {
    if (reported.empty())
        reported = text;
}
