#include "imaging/LibraryThreads.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// The count follow() last applied; 0 while the window's count is fixed or follow() is off.
int followed = 0;
bool following = false;

int boundOf(int threads) {
    // The library's threading layer caps its pool at the cores itself, and says so on standard
    // error; the bound is kept below them here instead.
    return std::clamp(std::min(threads, cv::getNumberOfCPUs()), 1, LibraryThreads::maxThreads);
}

} // namespace

bool LibraryThreads::readCount(const std::string& value, int& threads) {
    // No sign, no space, no fraction, nothing beyond the bound.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const long long count = std::strtoll(value.c_str(), nullptr, 10);
    if (errno != 0 || count < 1 || count > maxThreads)
        return false;
    threads = static_cast<int>(count);
    return true;
}

std::string LibraryThreads::countError(const std::string& value) {
    return "--threads \"" + value + "\" is not a number of threads from 1 to " +
           std::to_string(maxThreads);
}

void LibraryThreads::configure(int threads, std::size_t points) {
    const int bound = threads == 0 ? defaultThreads(points, false) : threads;
    // A negative count makes the library read its variable again, as it does at its start.
    cv::setNumThreads(bound <= 0 ? -1 : boundOf(bound));
}

int LibraryThreads::defaultThreads(std::size_t points, bool paced) {
    if (std::getenv(variable))
        return 0;
    for (const char* name : parallelVariables)
        if (std::getenv(name))
            return 1;
    if (points > 1)
        return boundOf(desktopThreads);
    return paced ? 1 : boundOf(onePointThreads);
}

void LibraryThreads::configureWindow(int threads) {
    following = threads == 0 && !std::getenv(variable);
    followed = 0;
    if (following)
        follow(0, true);
    else
        configure(threads, 0);
}

void LibraryThreads::follow(std::size_t points, bool paced) {
    if (!following)
        return;
    const int threads = defaultThreads(points, paced);
    if (threads == followed)
        return;
    followed = threads;
    cv::setNumThreads(threads);
}
