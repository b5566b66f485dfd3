#include "imaging/LibraryThreads.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cstdlib>

void LibraryThreads::configure() {
    // A negative count makes the library read its variable again, as it does at its start.
    cv::setNumThreads(std::getenv(variable) ? -1 : 1);
}

void LibraryThreads::configure(int threads) {
    const int bound = threads == 0 ? defaultThreads() : threads;
    if (bound <= 0) {
        cv::setNumThreads(-1);
        return;
    }
    // The library's threading layer caps its pool at the cores itself, and says so on standard
    // error; the bound is kept below them here instead.
    cv::setNumThreads(std::clamp(std::min(bound, cv::getNumberOfCPUs()), 1, maxThreads));
}

int LibraryThreads::defaultThreads() {
    if (std::getenv(variable))
        return 0;
    for (const char* name : parallelVariables)
        if (std::getenv(name))
            return 1;
    return std::clamp(cv::getNumberOfCPUs(), 1, desktopThreads);
}
