#include "ScratchWorkingDirectory.h"
#include "imaging/ErrorHandler.h"

#include <gtest/gtest.h>

// The entry point of the test programs of the frame chain and the libraries below it: they link
// no toolkit and need no display, as a program that runs the chain without a window.
int main(int argc, char** argv) {
    const ScratchWorkingDirectory scratch;
    ErrorHandler::install();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
