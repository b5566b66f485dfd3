#pragma once

#include "process/records/Measure.h"

#include <string>
#include <vector>

// odrel-track's command line:
//   odrel-track [--project P.xml] --point X,Y[@FRAME]... [--distance I,J]... [--strain I,J[:L0]]...
//               [--angle I,J[,K]]... [--derivatives] [--match] [--window N] [--order P]
//               [--no-reacquire] [--every-frame] [-o OUT.csv] [--all-digits] [--save OUT.xml]
//               [--frames N] [--duration S] [--camera CAMERA.yml] [--threads N] [--resume]
//               [--quiet] VIDEO
// VIDEO is a file or a stream's address (it holds "://"); a stream has no end of its own, so
// it needs --frames or --duration.
// Each --point is one more point, P1, P2, ... in the order given, picked at its frame; the
// frames may not decrease from one point to the next, so that the numbers follow the order in
// which the points are picked. The measures name the points by those numbers, each of which
// must be given and distinct from the measure's others; they are kept in the order given.
// The other forms:
//   odrel-track --calibrate BOARD_VIDEO --board WxH@SIZE[UNIT] -o CAMERA.yml [--quiet]
//   odrel-track --help | --version
// --calibrate takes no other option; W and H are the board's inner corners along a row and a
// column (2 to ChessboardCalibration::maxCorners), SIZE the squares' side (a number above 0),
// UNIT its unit's name in letters (the lens model does not depend on it).
// An option's value follows it as the next argument or after "=" ("--point=10,20"). After "--"
// every argument is taken as the video, also one that starts with "-". Numbers must be read
// whole: "12.5,7" and "3,4@10" are points, "12x,7", "3,4@1.5" and "nan,1" are not; frames
// count from 1, so "3,4@0" is none either. What is checked here is the text alone; whether the
// point lies in the frame and the frame in the video is known only once the video is open.
class TrackCommandLine {
public:
    // A point to follow and the frame where it is picked, counted from 1 as the window counts
    // them (its "frame 1" is the video's first).
    struct Pick {
        double x = 0.0;
        double y = 0.0;
        long frame = 1;
    };

    TrackCommandLine(int argc, const char* const* argv);

    // False when the arguments are not a valid command line; getError() says why.
    bool isValid() const { return error.empty(); }
    const std::string& getError() const { return error; }
    // "--help" or "-h": the usage text is wanted, and nothing else is done.
    bool isHelpWanted() const { return helpWanted; }
    // "--version": the version text is wanted, and nothing else is done.
    bool isVersionWanted() const { return versionWanted; }

    const std::string& getVideo() const { return video; }
    // The project the set-up comes from; empty for the default project.
    const std::string& getProject() const { return project; }
    // The points in the order given (at least one on a valid line), at most
    // PointSource::maxPoints.
    const std::vector<Pick>& getPoints() const { return points; }
    // P1's position and frame; the frame is also where the analysis starts.
    double getX() const { return points.empty() ? 0.0 : points.front().x; }
    double getY() const { return points.empty() ? 0.0 : points.front().y; }
    long getFrame() const { return points.empty() ? 1 : points.front().frame; }
    // The measures in the order given, at most Analysis::maxMeasures; empty when none is given
    // (the project's own measures then stay).
    const std::vector<Measure>& getMeasures() const { return measures; }
    bool isDerivativesWanted() const { return derivatives; }
    // Whether every point's match score gets a column (--match).
    bool areMatchesWanted() const { return matches; }
    // Whether lost points are searched for and followed again where found (the project's
    // setting); false with --no-reacquire, which turns the search off.
    bool isReacquireWanted() const { return reacquire; }
    // The Savitzky-Golay window and order of the derivatives; both 0 when neither is given (the
    // project's own then stay). When one is given the other is its default (SavitzkyGolay), and
    // the pair is one SavitzkyGolay::check allows.
    unsigned getWindow() const { return window; }
    unsigned getOrder() const { return order; }
    bool isEveryFrame() const { return everyFrame; }
    // Positions and distances in the CSV with all their digits (RecordColumns::Form).
    bool isAllDigits() const { return allDigits; }
    // The lens model (CameraModel's file) the project's calibration takes; empty for the
    // project's own.
    const std::string& getCamera() const { return camera; }

    // The chessboard a lens is calibrated with.
    struct Board {
        int width = 0;
        int height = 0;
        double square = 0.0;
        std::string unit;
    };
    // "--calibrate": the lens is calibrated from the video getVideo() with the board getBoard()
    // and written to getCsv(); nothing is followed.
    bool isCalibrationWanted() const { return calibrate; }
    const Board& getBoard() const { return board; }

    // Where the CSV goes (with --calibrate: the lens model); empty for standard output.
    const std::string& getCsv() const { return csv; }
    // Where the project with its Records is saved; empty for no save.
    const std::string& getSave() const { return save; }
    // "--resume": the run journaled beside getSave() is continued; only with --save.
    bool isResumeWanted() const { return resume; }
    bool isQuiet() const { return quiet; }
    // The most frames analysed, the pick's frame counted; 0 for no limit.
    long getFrames() const { return frames; }
    // The analysis ends at the first frame this many seconds or more after the pick's frame, in
    // the frames' own time (above 0, at most 1e9); 0 for no limit.
    double getDuration() const { return duration; }
    // The most threads the analysis computes on (1 to LibraryThreads::maxThreads); 0 when not
    // given (LibraryThreads::defaultThreads() for the points). Also taken with --calibrate.
    int getThreads() const { return threads; }

    // The synopsis and the options, one a line, ending in the exit codes.
    static std::string usage(const std::string& programName);
    // The program's version, then the libraries' it is built with.
    static std::string version();

private:
    void take(const std::string& option, const std::string& value);
    void takePoint(const std::string& text);
    void takeMeasure(const std::string& option, const std::string& text);
    void checkMeasures();
    void takeBoard(const std::string& text);
    void checkCalibration();
    void fail(const std::string& text);

    // A measure as written, checked against the points once they are all known.
    struct MeasureText {
        std::string option;
        std::string text;
        Measure::Kind kind;
        std::vector<long> numbers;
        double gaugeLength;
    };

    std::string video;
    std::string project;
    std::vector<Pick> points;
    std::vector<MeasureText> measureTexts;
    std::vector<Measure> measures;
    bool derivatives = false;
    bool matches = false;
    bool reacquire = true;
    unsigned window = 0;
    unsigned order = 0;
    bool everyFrame = false;
    bool allDigits = false;
    std::string csv;
    std::string save;
    std::string camera;
    bool calibrate = false;
    bool boardGiven = false;
    Board board;
    bool quiet = false;
    bool resume = false;
    long frames = 0;
    double duration = 0.0;
    int threads = 0;
    bool helpWanted = false;
    bool versionWanted = false;
    std::string error;
};
