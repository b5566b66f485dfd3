#include "app/TrackCommandLine.h"

#include "app/Version.h"
#include "imaging/StreamCapture.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Options that take a value.
bool takesValue(const std::string& option) {
    return option == "--project" || option == "--point" || option == "-o" || option == "--save" ||
           option == "--frames" || option == "--duration";
}

// A decimal number that fills the whole text and is finite; the C library reads it in the
// "C" locale, which the program never changes.
bool readNumber(const std::string& text, double& value) {
    // Decimal only: the C library would also read hexadecimal ("0x1p4") and "nan".
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

// A frame number: decimal digits only, at most what a long holds.
bool readFrame(const std::string& text, long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || number > std::numeric_limits<long>::max())
        return false;
    value = static_cast<long>(number);
    return true;
}

} // namespace

TrackCommandLine::TrackCommandLine(int argc, const char* const* argv) {
    bool optionsEnded = false;
    for (int i = 1; i < argc && error.empty(); ++i) {
        const std::string argument = argv[i];
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            if (!video.empty())
                fail("more than one video: \"" + video + "\" and \"" + argument + "\"");
            else if (argument.empty())
                fail("the video's name is empty");
            video = argument;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string option = argument;
        std::string value;
        bool hasValue = false;
        const std::string::size_type equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            option = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        if (takesValue(option) && !hasValue) {
            if (i + 1 >= argc) {
                fail(option + " needs a value");
                break;
            }
            value = argv[++i];
            hasValue = true;
        } else if (!takesValue(option) && hasValue) {
            fail(option + " takes no value");
            break;
        }
        take(option, value);
    }
    if (!error.empty() || helpWanted || versionWanted)
        return;
    if (!pointGiven)
        fail("no point: --point X,Y[@FRAME] names the point to follow");
    else if (video.empty())
        fail("no video");
    else if (StreamCapture::isUrl(video) && frames == 0 && duration == 0.0)
        fail("a stream has no end: --frames N or --duration S ends its analysis");
}

void TrackCommandLine::take(const std::string& option, const std::string& value) {
    if (option == "--help" || option == "-h")
        helpWanted = true;
    else if (option == "--version")
        versionWanted = true;
    else if (option == "--project")
        project = value;
    else if (option == "--point")
        takePoint(value);
    else if (option == "-o")
        csv = value;
    else if (option == "--save")
        save = value;
    else if (option == "--every-frame")
        everyFrame = true;
    else if (option == "--all-digits")
        allDigits = true;
    else if (option == "--quiet")
        quiet = true;
    else if (option == "--frames") {
        if (!readFrame(value, frames) || frames < 1)
            fail("--frames \"" + value + "\" is not a number of frames (1, 2, ...)");
    } else if (option == "--duration") {
        // At most about 31 years, so that the time in microseconds stays within its type.
        if (!readNumber(value, duration) || !(duration > 0.0) || duration > 1e9)
            fail("--duration \"" + value +
                 "\" is not a number of seconds above 0 and at most 1000000000");
    } else
        fail("unknown option \"" + option + "\"");
    if ((option == "--project" || option == "-o" || option == "--save") && value.empty())
        fail(option + " needs a file name");
}

void TrackCommandLine::takePoint(const std::string& text) {
    const std::string::size_type comma = text.find(',');
    const std::string::size_type at = text.find('@');
    const std::string bad = "the point \"" + text + "\" is not X,Y or X,Y@FRAME";
    if (comma == std::string::npos || (at != std::string::npos && at < comma)) {
        fail(bad);
        return;
    }
    const std::string xText = text.substr(0, comma);
    const std::string yText =
        text.substr(comma + 1, at == std::string::npos ? std::string::npos : at - comma - 1);
    if (!readNumber(xText, x) || !readNumber(yText, y)) {
        fail(bad);
        return;
    }
    if (at != std::string::npos && !readFrame(text.substr(at + 1), frame)) {
        fail("the frame in \"" + text + "\" is not a frame number (0, 1, 2, ...)");
        return;
    }
    pointGiven = true;
}

void TrackCommandLine::fail(const std::string& text) {
    if (error.empty())
        error = text;
}

std::string TrackCommandLine::usage(const std::string& programName) {
    return "Usage: " + programName +
           " [--project P.xml] --point X,Y[@FRAME] [--every-frame] [-o OUT.csv]\n"
           "       [--all-digits] [--save OUT.xml] [--frames N] [--duration S] [--quiet] VIDEO\n"
           "       " +
           programName +
           " --help | --version\n"
           "Follows the point X,Y (pixels, from the top left corner) of the video VIDEO from\n"
           "frame FRAME on (counted from 0; default 0) as fast as the machine allows, in the\n"
           "video's own time, and writes the Records as CSV, as File/Export Records does.\n"
           "VIDEO may be a live stream's address (rtsp://, rtsps://, http:// or https://),\n"
           "measured as it comes, in the time each frame came; it needs --frames or --duration.\n"
           "  --project P     the set-up (the chain, the scale, the recording) from the project\n"
           "                  P (.xml, .txt or .bin); default: Odrel.xml in the working\n"
           "                  directory when there is one, else the default set-up\n"
           "  --point X,Y[@FRAME]  the point to follow and the frame where it is picked\n"
           "  --every-frame   a Record in every frame, whatever the recording settings\n"
           "  -o OUT.csv      the CSV file (default: standard output)\n"
           "  --all-digits    positions and distances with 15 significant digits rather\n"
           "                  than 4 decimals\n"
           "  --save OUT.xml  also save the project with its Records\n"
           "  --frames N      end after N frames, the pick's frame counted\n"
           "  --duration S    end at the first frame S seconds or more after the pick's frame\n"
           "  --quiet         no progress on standard error\n"
           "  --help          this text\n"
           "  --version       the version and the libraries'\n"
           "Exit status: 0 done; 1 the analysis failed (a video or project that cannot be\n"
           "read, a point lost before its first Record, a file that cannot be written); 2 a\n"
           "bad command line; 3 the Records were written but the run was not complete (a\n"
           "stream that ended or stalled for 5 s, a video that ended with an error).\n";
}

std::string TrackCommandLine::version() {
    return Version::program() + "\nBuilt with " + Version::libraries() + ".\n";
}
