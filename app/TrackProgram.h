#pragma once

#include <ostream>

// The program odrel-track: the command line read, the video analysed (TrackAnalysis), the
// Records written as CSV to a file or to out, and the project saved when asked. Progress and
// errors go to err: an error is one line "Error: ..."; a bad command line adds the usage text.
// The stages' message log, which the window writes to standard output, is left out: standard
// output carries the CSV.
class TrackProgram {
public:
    static constexpr int success = 0;
    static constexpr int analysisFailed = 1;
    static constexpr int badCommandLine = 2;

    // Runs the program; returns its exit status. terminal: err is a terminal (a progress bar
    // instead of lines).
    static int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   bool terminal);
};
