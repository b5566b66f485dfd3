#pragma once

#include <ostream>
#include <string>

// odrel-track's progress on standard error. On a terminal a bar redrawn in place, at most ten
// times a second:
//   [##########----------]  125/250 frames  143.2 fps  0:00:01 left
// elsewhere (a log, GNU parallel's collected output) one line as each tenth of the frames is
// done:
//   odrel-track: 10 % (25/250 frames, 143.2 fps, 0:00:01 left)
// A video that states no frame count shows frames and rate only, and gets no lines before the
// last. The times are given by the caller, so that nothing here reads a clock.
class TrackProgress {
public:
    enum class Style { Quiet, Lines, Bar };

    // total: the frames to analyse, 0 when not known.
    TrackProgress(std::ostream& out, Style style, long total, std::string programName);

    // done frames after seconds of analysis.
    void update(long done, double seconds);
    // The analysis ended after done frames: the last state is shown, and the bar's line ended.
    void finish(long done, double seconds);

private:
    std::string describe(long done, double seconds) const;
    void drawBar(long done, double seconds);

    std::ostream& out;
    Style style;
    long total;
    std::string programName;
    // Tenths reported as lines so far.
    long tenthsShown = 0;
    // When the bar was drawn last; negative before the first time.
    double barDrawnAt = -1.0;
    bool finished = false;
};
