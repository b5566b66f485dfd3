#include "imaging/ErrorHandler.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ErrorHandler::install();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
