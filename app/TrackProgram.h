#pragma once

#include <ostream>

// The program odrel-track: the command line read, the video analysed (TrackAnalysis), the
// Records written as CSV to a file or to out, and the project saved when asked; or, with
// --calibrate, the lens calibrated from a chessboard's video (ChessboardCalibration), its model
// written to -o and the reprojection error and the views used and skipped told on out. Progress and
// errors go to err: an error is one line "Error: ..."; a bad command line adds the usage text.
// The stages' message log, which the window writes to standard output, is left out: standard
// output carries the CSV; the Recording's and the reader's "Message" items (a stopped image
// recording and its cause, a gap in a picture sequence) go to err as lines "odrel-track: ...". The
// outputs named (-o, --save) are checked before the video is opened: a directory that does not
// exist or cannot be written is a bad command line.
class TrackProgram {
public:
    static constexpr int success = 0;
    static constexpr int analysisFailed = 1;
    static constexpr int badCommandLine = 2;
    // The files were written, but the run was not complete: the video ended with an error after
    // the pick (its frame size changed), or the image recording stopped.
    static constexpr int incomplete = 3;

    // Runs the program; returns its exit status. terminal: err is a terminal (a progress bar
    // instead of lines).
    static int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   bool terminal);
};
