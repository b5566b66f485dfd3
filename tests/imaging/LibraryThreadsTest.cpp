#include "imaging/LibraryThreads.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <cstdlib>

namespace {

// The library reads its variable once, when the program starts, so only the case without it
// can be set up here; the program with the variable is tested end to end.
TEST(LibraryThreads, OneThreadWithoutTheVariable) {
    if (std::getenv(LibraryThreads::variable))
        GTEST_SKIP() << LibraryThreads::variable << " is set for this test run";
    cv::setNumThreads(-1);
    if (cv::getNumThreads() == 1)
        GTEST_SKIP() << "the library uses one thread on this machine anyway";
    LibraryThreads::configure();
    EXPECT_EQ(cv::getNumThreads(), 1);
    cv::setNumThreads(-1);
}

} // namespace
