#pragma once

#include <string>

// odrel-track's command line:
//   odrel-track [--project P.xml] --point X,Y[@FRAME] [--every-frame] [-o OUT.csv]
//               [--all-digits] [--save OUT.xml] [--frames N] [--duration S] [--quiet] VIDEO
// VIDEO is a file or a stream's address (it holds "://"); a stream has no end of its own, so
// it needs --frames or --duration.
//   odrel-track --help | --version
// An option's value follows it as the next argument or after "=" ("--point=10,20"). After "--"
// every argument is taken as the video, also one that starts with "-". Numbers must be read
// whole: "12.5,7" and "3,4@10" are points, "12x,7", "3,4@1.5" and "nan,1" are not. What is
// checked here is the text alone; whether the point lies in the frame and the frame in the
// video is known only once the video is open.
class TrackCommandLine {
public:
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
    double getX() const { return x; }
    double getY() const { return y; }
    // The frame, counted from 0, where the point is picked.
    long getFrame() const { return frame; }
    bool isEveryFrame() const { return everyFrame; }
    // Positions and distances in the CSV with all their digits (RecordColumns::Form).
    bool isAllDigits() const { return allDigits; }
    // Where the CSV goes; empty for standard output.
    const std::string& getCsv() const { return csv; }
    // Where the project with its Records is saved; empty for no save.
    const std::string& getSave() const { return save; }
    bool isQuiet() const { return quiet; }
    // The most frames analysed, the pick's frame counted; 0 for no limit.
    long getFrames() const { return frames; }
    // The analysis ends at the first frame this many seconds or more after the pick's frame, in
    // the frames' own time (above 0, at most 1e9); 0 for no limit.
    double getDuration() const { return duration; }

    // The synopsis and the options, one a line, ending in the exit codes.
    static std::string usage(const std::string& programName);
    // The program's version, then the libraries' it is built with.
    static std::string version();

private:
    void take(const std::string& option, const std::string& value);
    void takePoint(const std::string& text);
    void fail(const std::string& text);

    std::string video;
    std::string project;
    double x = 0.0;
    double y = 0.0;
    long frame = 0;
    bool pointGiven = false;
    bool everyFrame = false;
    bool allDigits = false;
    std::string csv;
    std::string save;
    bool quiet = false;
    long frames = 0;
    double duration = 0.0;
    bool helpWanted = false;
    bool versionWanted = false;
    std::string error;
};
