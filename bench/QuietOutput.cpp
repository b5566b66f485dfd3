/*
 * Swaps the buffer of std::cout when constructed and puts the saved one back when destroyed; sink
 * is declared before saved, so it exists by the time of the swap.
 */
#include "bench/QuietOutput.h"

#include <iostream>

QuietOutput::QuietOutput() : saved(std::cout.rdbuf(&sink)) {}

QuietOutput::~QuietOutput() {
    std::cout.rdbuf(saved);
}
