#include "imaging/LibraryThreads.h"

#include <opencv2/core/utility.hpp>

#include <cstdlib>

void LibraryThreads::configure() {
    // A negative count makes the library read its variable again, as it does at its start.
    cv::setNumThreads(std::getenv(variable) ? -1 : 1);
}
