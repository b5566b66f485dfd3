/*
 * Hands the command line and standard streams to TrackProgram::run, whose result becomes the exit
 * status.
 */
#include "app/TrackProgram.h"

#include <iostream>

#include <unistd.h>

int main(int argc, char** argv) {
    return TrackProgram::run(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}
