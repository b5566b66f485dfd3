#include "imaging/SingleLibraryThread.h"

#include <opencv2/core/utility.hpp>

SingleLibraryThread::SingleLibraryThread() : previous(cv::getNumThreads()) {
    // With one thread the library runs a parallel loop's body itself and never wakes its pool.
    if (previous != 1)
        cv::setNumThreads(1);
}

SingleLibraryThread::~SingleLibraryThread() {
    if (previous != 1)
        cv::setNumThreads(previous);
}
