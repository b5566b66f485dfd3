/*
 * Turns the argument vector into settings, checked as text alone, for following points in a video
 * or calibrating a lens. The constructor does all the work in two passes: a loop sorts arguments
 * into the video and options and hands the options on one by one, then checks that need the whole
 * line run, such as measures against points or a stream against its limits. Those checks wait
 * because options may come in any order. Failures meet in one error string, whose first message
 * stays and whose being non-empty marks the line invalid. A request for help or the version skips
 * the second pass.
 */
#include "app/TrackCommandLine.h"

#include "app/Version.h"
#include "imaging/ChessboardCalibration.h"
#include "imaging/LibraryThreads.h"
#include "imaging/StreamCapture.h"
#include "process/PointSource.h"
#include "process/records/Analysis.h"
#include "process/records/SavitzkyGolay.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// Options that take a value.
bool takesValue(const std::string& option) {
    // An option missing here is refused when written with "=" and otherwise gets an empty value,
    // so a new option with a value must be added both here and in take().
    return option == "--project" || option == "--point" || option == "-o" || option == "--save" ||
           option == "--frames" || option == "--duration" || option == "--distance" ||
           option == "--strain" || option == "--angle" || option == "--window" ||
           option == "--order" || option == "--camera" || option == "--calibrate" ||
           option == "--board" || option == "--threads";
}

// A decimal number that fills the whole text and is finite; the C library reads it in the
// "C" locale, which the program never changes.
bool readNumber(const std::string& text, double& value) {
    // Decimal only: the C library would also read hexadecimal ("0x1p4") and "nan".
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    // strtod stops at the first character it cannot use, so comparing its end with the text's end
    // refuses leftovers: "1-2" stops after "1", and "+-" is not read at all.
    char* end = nullptr;
    // strtod reports a range error only through errno and never clears it, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // A number too large for a double, such as "1e999", sets errno and is refused here. On a false
    // return the value may already have been overwritten, so callers must not use it.
    return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

// A frame number: decimal digits only, at most what a long holds.
bool readFrame(const std::string& text, long& value) {
    // Checking the digits first shuts out the signs and leading spaces that strtoll would accept.
    // Zero passes, so callers that count from 1 test for it themselves.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    // Two limits are at work: errno catches what exceeds long long, and the comparison catches
    // what exceeds long where that type is narrower, as on Windows. The value is left untouched on
    // failure.
    if (errno != 0 || number > std::numeric_limits<long>::max())
        return false;
    value = static_cast<long>(number);
    return true;
}

// Point numbers separated by commas, as many as count allows (from least to most).
bool readNumbers(const std::string& text, std::size_t least, std::size_t most,
                 std::vector<long>& numbers) {
    numbers.clear();
    std::string::size_type start = 0;
    // Each round reads the piece up to the next comma, or to the end of the text. "1,2" gives 1
    // and 2, while "1,,2" and "1,2," fail because readFrame refuses the empty piece.
    for (;;) {
        const std::string::size_type comma = text.find(',', start);
        long number = 0;
        if (!readFrame(
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                number))
            return false;
        numbers.push_back(number);
        // Checked inside the loop so that a long list ends at the first number too many instead of
        // being read to its end.
        if (numbers.size() > most)
            return false;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Only the lower bound is left to test. After a failure the vector can hold the numbers read
    // so far.
    return numbers.size() >= least;
}

// A count from the text, at most what an unsigned holds; false for anything else.
bool readCount(const std::string& text, unsigned& value) {
    long number = 0;
    // The cap of 1000000 keeps the cast below lossless; the callers then apply their own, narrower
    // ranges.
    if (!readFrame(text, number) || number > 1000000)
        return false;
    value = static_cast<unsigned>(number);
    return true;
}

} // namespace

TrackCommandLine::TrackCommandLine(int argc, const char* const* argv) {
    bool optionsEnded = false;
    // Starts at 1 because argv[0] is the program's name, and stops at the first error, so later
    // arguments are not looked at.
    for (int i = 1; i < argc && error.empty(); ++i) {
        const std::string argument = argv[i];
        // A lone "-" counts as a video name and not as an option. An empty argument comes here
        // too, to get its own message below.
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            // The video may also have been set by --calibrate, so a positional video beside that
            // option is refused here as a second one.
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
        // Only options with two dashes are split, at the first "=": "--save=a=b.xml" gives the
        // value "a=b.xml". "-o=x" stays whole and ends as an unknown option.
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            option = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        // "--save=" counts as having a value, an empty one, so the next argument is not taken in
        // its place; take() judges the empty value.
        if (takesValue(option) && !hasValue) {
            if (i + 1 >= argc) {
                fail(option + " needs a value");
                break;
            }
            // The next argument is taken whatever it looks like, which lets "--point -5,3" work;
            // it also means that "--save --quiet" names a file "--quiet". Advancing i keeps the
            // loop from reading it again as an argument of its own.
            value = argv[++i];
            hasValue = true;
        } else if (!takesValue(option) && hasValue) {
            fail(option + " takes no value");
            break;
        }
        take(option, value);
    }
    // Help and version need neither a point nor a video, so they leave before those are demanded.
    // An error found in the loop still makes the line invalid, even when help was asked for.
    if (!error.empty() || helpWanted || versionWanted)
        return;
    // Either option alone leads here, so that checkCalibration() can name the missing half. The
    // checks for points and measures below do not apply to a calibration.
    if (calibrate || boardGiven) {
        checkCalibration();
        return;
    }
    // The number of points is settled before the measures are checked, since checkMeasures()
    // compares point numbers with it.
    if (points.empty())
        fail("no point: --point X,Y[@FRAME] names the point to follow");
    else if (points.size() > PointSource::maxPoints)
        fail("more than " + std::to_string(PointSource::maxPoints) + " points");
    else if (measureTexts.size() > Analysis::maxMeasures)
        fail("more than " + std::to_string(Analysis::maxMeasures) + " measures");
    if (error.empty())
        checkMeasures();
    if (!error.empty())
        return;
    // The first condition that holds gives the message. Zero frames and zero duration mean "not
    // given" here, which works because take() refuses zero for both options.
    if (resume && save.empty())
        fail("--resume continues the run journaled beside the project of --save: it needs "
             "--save");
    else if (video.empty())
        fail("no video");
    else if (resume && StreamCapture::isUrl(video))
        fail("--resume needs a video file: a stream cannot go back to where the run stopped");
    else if (StreamCapture::isUrl(video) && frames == 0 && duration == 0.0)
        fail("a stream has no end: --frames N or --duration S ends its analysis");
}

// Options without a value arrive with an empty one. Given twice, a plain setting such as --project
// or --frames keeps its last value, while points and measures add up.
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
    else if (option == "--camera")
        camera = value;
    else if (option == "--calibrate") {
        // The board video shares its field with the positional video, so both orders are caught: a
        // video given earlier fails here, one given later fails in the constructor.
        if (calibrate)
            fail("--calibrate is given twice");
        else if (!video.empty())
            fail("more than one video: \"" + video + "\" and \"" + value + "\"");
        calibrate = true;
        video = value;
    } else if (option == "--board")
        takeBoard(value);
    else if (option == "--save")
        save = value;
    else if (option == "--distance" || option == "--strain" || option == "--angle")
        takeMeasure(option, value);
    else if (option == "--derivatives")
        derivatives = true;
    else if (option == "--match")
        matches = true;
    else if (option == "--no-reacquire")
        reacquire = false;
    else if (option == "--window") {
        // An even count is refused because the window must have a middle sample: 7 has three on
        // either side, 8 has none. readCount comes first, so the range is tested only on a number
        // that was read.
        if (!readCount(value, window) || window < SavitzkyGolay::minWindow ||
            window > SavitzkyGolay::maxWindow || window % 2 == 0)
            fail("--window \"" + value + "\" is not an odd number of samples from " +
                 std::to_string(SavitzkyGolay::minWindow) + " to " +
                 std::to_string(SavitzkyGolay::maxWindow));
    } else if (option == "--order") {
        // Whether the order is below the window is not tested here, since --window may still
        // follow; checkMeasures() compares the two.
        if (!readCount(value, order) || order < SavitzkyGolay::minOrder ||
            order > SavitzkyGolay::maxOrder)
            fail("--order \"" + value + "\" is not a polynomial order from " +
                 std::to_string(SavitzkyGolay::minOrder) + " to " +
                 std::to_string(SavitzkyGolay::maxOrder));
    } else if (option == "--every-frame")
        everyFrame = true;
    else if (option == "--all-digits")
        allDigits = true;
    else if (option == "--quiet")
        quiet = true;
    else if (option == "--resume")
        resume = true;
    else if (option == "--frames") {
        // Zero has to be refused because the field uses it for "no limit".
        if (!readFrame(value, frames) || frames < 1)
            fail("--frames \"" + value + "\" is not a number of frames (1, 2, ...)");
    } else if (option == "--threads") {
        if (!LibraryThreads::readCount(value, threads))
            fail(LibraryThreads::countError(value));
    } else if (option == "--duration") {
        // At most about 31 years, so that the time in microseconds stays within its type.
        if (!readNumber(value, duration) || !(duration > 0.0) || duration > 1e9)
            fail("--duration \"" + value +
                 "\" is not a number of seconds above 0 and at most 1000000000");
    } else
        fail("unknown option \"" + option + "\"");
    // One test after the chain covers the options that name a file, whether the empty name came
    // from "--save=" or from an empty next argument.
    if ((option == "--project" || option == "-o" || option == "--save" || option == "--camera" ||
         option == "--calibrate") &&
        value.empty())
        fail(option + " needs a file name");
}

void TrackCommandLine::takePoint(const std::string& text) {
    const std::string::size_type comma = text.find(',');
    const std::string::size_type at = text.find('@');
    const std::string bad = "the point \"" + text + "\" is not X,Y or X,Y@FRAME";
    // The "@" must come after the comma: "3@1,4" has it at position 1 and the comma at 3, so it is
    // refused before the lengths below are computed from those positions.
    if (comma == std::string::npos || (at != std::string::npos && at < comma)) {
        fail(bad);
        return;
    }
    // For "10,20@5" the comma is at 2 and the "@" at 5, so X is "10" and Y the two characters
    // "20". A second comma, as in "1,2,3", ends up in Y, where readNumber refuses it.
    const std::string xText = text.substr(0, comma);
    const std::string yText =
        text.substr(comma + 1, at == std::string::npos ? std::string::npos : at - comma - 1);
    // The pick starts with frame 1, which stays when the text has no "@".
    Pick pick;
    if (!readNumber(xText, pick.x) || !readNumber(yText, pick.y)) {
        fail(bad);
        return;
    }
    if (at != std::string::npos && !readFrame(text.substr(at + 1), pick.frame)) {
        fail("the frame in \"" + text + "\" is not a frame number (1, 2, 3, ...)");
        return;
    }
    // As the window counts them: its "frame 1" is the video's first.
    if (pick.frame == 0) {
        fail("--point \"" + text + "\": frames count from 1");
        return;
    }
    // The tracker numbers the points in the order they are picked.
    if (!points.empty() && pick.frame < points.back().frame) {
        fail("the point \"" + text + "\" is picked at an earlier frame than the point before it (" +
             std::to_string(points.back().frame) + "): the frames of the points may not decrease");
        return;
    }
    points.push_back(pick);
}

void TrackCommandLine::takeMeasure(const std::string& option, const std::string& text) {
    // The values follow the order of MeasureText's fields. The gauge length 0.0 stands for "not
    // given", and the kind is corrected below for the other options.
    MeasureText measure{option, text, Measure::Kind::Distance, {}, 0.0};
    std::string numbers = text;
    bool read = false;
    if (option == "--distance") {
        read = readNumbers(numbers, 2, 2, measure.numbers);
    } else if (option == "--strain") {
        measure.kind = Measure::Kind::Strain;
        // "1,2:50" splits into the points "1,2" and the length 50. A colon with nothing after it
        // fails, because an empty text is no number, so 0 cannot come from the user.
        const std::string::size_type colon = text.find(':');
        if (colon != std::string::npos) {
            numbers = text.substr(0, colon);
            const std::string length = text.substr(colon + 1);
            if (!readNumber(length, measure.gaugeLength) || !(measure.gaugeLength > 0.0)) {
                fail("the gauge length in " + option + " \"" + text + "\" is not a length above 0");
                return;
            }
        }
        read = readNumbers(numbers, 2, 2, measure.numbers);
    } else {
        // Two numbers make an inclination and three an angle, so the kind can be chosen only once
        // the list has been read. If reading failed, the kind does not matter: the measure is
        // dropped below.
        read = readNumbers(numbers, 2, 3, measure.numbers);
        measure.kind =
            measure.numbers.size() == 3 ? Measure::Kind::Angle : Measure::Kind::Inclination;
    }
    if (!read) {
        fail(option + " \"" + text + "\" is not " +
             (option == "--distance" ? "I,J"
              : option == "--strain" ? "I,J or I,J:L0"
                                     : "I,J,K or I,J") +
             " (point numbers 1, 2, ...)");
        return;
    }
    // The point numbers are not yet compared with the points, because a --point may still follow
    // on the line.
    measureTexts.push_back(measure);
}

// Runs after all arguments are read, and turns the texts into measures in the order given. It
// stops at the first bad one.
void TrackCommandLine::checkMeasures() {
    for (const MeasureText& text : measureTexts) {
        const std::string named = text.option + " " + text.text;
        for (std::size_t i = 0; i < text.numbers.size(); ++i) {
            const long number = text.numbers[i];
            // The valid numbers are 1 to the number of points: with two points, 0 and 3 both fail.
            if (number < 1 || static_cast<std::size_t>(number) > points.size()) {
                fail(named + ": there is no point " + std::to_string(number) + " (" +
                     std::to_string(points.size()) + (points.size() == 1 ? " point" : " points") +
                     " given with --point, numbered from 1)");
                return;
            }
            // Comparing with the numbers before it is enough to find any repeat: in "1,2,1" the
            // third number matches the first.
            for (std::size_t j = 0; j < i; ++j)
                if (text.numbers[j] == number) {
                    fail(named + ": a measure's points must be distinct");
                    return;
                }
        }
        // The casts lose nothing, since the numbers have been found to lie between 1 and the
        // number of points. Index 1 exists because takeMeasure() keeps no measure with fewer than
        // two.
        const unsigned first = static_cast<unsigned>(text.numbers[0]);
        const unsigned second = static_cast<unsigned>(text.numbers[1]);
        // Zero can mark the absent third point because points are numbered from 1.
        const unsigned third = text.numbers.size() > 2 ? static_cast<unsigned>(text.numbers[2]) : 0;
        // An empty optional tells the measure that no gauge length was given, which a plain 0.0
        // would leave to be guessed.
        std::optional<double> gaugeLength;
        if (text.gaugeLength > 0.0)
            gaugeLength = text.gaugeLength;
        measures.emplace_back(text.kind, first, second, third, gaugeLength);
    }
    // With neither option given both stay 0, the sign to callers that the project's own pair is to
    // be kept.
    if (window == 0 && order == 0)
        return;
    // Both are set together, so that the pair is checked here and not against whatever the
    // project holds.
    if (window == 0)
        window = SavitzkyGolay::defaultWindow;
    if (order == 0)
        order = SavitzkyGolay::defaultOrder;
    // Compared after the defaults are filled in, so one option alone is tested against the other's
    // default. "--window 3 --order 3" fails although each value is within its own range.
    if (order >= window)
        fail("--order " + std::to_string(order) + " must be below --window " +
             std::to_string(window));
}

void TrackCommandLine::takeBoard(const std::string& text) {
    // Set before the text is checked, so that the constructor can tell that the option was there;
    // a malformed board is reported through the error.
    boardGiven = true;
    const std::string bad = "--board \"" + text +
                            "\" is not WxH@SIZE[UNIT]: the inner corners along a row and a "
                            "column (2 to " +
                            std::to_string(ChessboardCalibration::maxCorners) +
                            ") and the squares' side, as in 9x6@25mm";
    // The first "x" is the one that counts, so an "x" in the unit does no harm. "9x6@25mm" has it
    // at 1 and the "@" at 3, which leaves "9" and "6" as the corner counts.
    const std::string::size_type cross = text.find('x');
    const std::string::size_type at = text.find('@');
    if (cross == std::string::npos || at == std::string::npos || at < cross) {
        fail(bad);
        return;
    }
    long width = 0;
    long height = 0;
    if (!readFrame(text.substr(0, cross), width) ||
        !readFrame(text.substr(cross + 1, at - cross - 1), height) || width < 2 || height < 2 ||
        width > ChessboardCalibration::maxCorners || height > ChessboardCalibration::maxCorners) {
        fail(bad);
        return;
    }
    // The size's number ends where the unit's letters begin.
    const std::string size = text.substr(at + 1);
    // Walks back from the end over the letters: for "25mm" it goes from 4 to 2, giving "25" and
    // "mm". "1e3" ends in a digit, so its "e" stays in the number, and "25" leaves the unit empty.
    std::string::size_type letters = size.size();
    // The cast is needed because isalpha is undefined for a negative char, which a byte outside
    // ASCII can be.
    while (letters > 0 && std::isalpha(static_cast<unsigned char>(size[letters - 1])))
        --letters;
    double square = 0.0;
    // A text of letters alone leaves an empty number and fails here. The unit may have at most 16
    // letters.
    if (!readNumber(size.substr(0, letters), square) || !(square > 0.0) ||
        size.size() - letters > 16) {
        fail(bad);
        return;
    }
    board = Board{static_cast<int>(width), static_cast<int>(height), square, size.substr(letters)};
}

// Reached when at least one of --calibrate and --board was given and no argument failed; each test
// returns at once, so the later ones can rely on the earlier.
void TrackCommandLine::checkCalibration() {
    if (!calibrate) {
        fail("--board is for --calibrate BOARD_VIDEO");
        return;
    }
    if (!boardGiven) {
        fail("--calibrate needs --board WxH@SIZE, the board's inner corners and squares");
        return;
    }
    if (StreamCapture::isUrl(video)) {
        fail("--calibrate needs a video file: \"" + video + "\" is a stream's address");
        return;
    }
    // In a calibration the CSV field holds the lens model's file name, and there is no falling
    // back to standard output.
    if (csv.empty()) {
        fail("--calibrate needs -o CAMERA.yml, the lens model's file");
        return;
    }
    // An option counts as given when its field differs from its default, so a new option for
    // following points must be added here too. The raw measure texts are tested because
    // checkMeasures() does not run for a calibration. The thread count is left out, so --threads
    // passes.
    const bool others = !points.empty() || !measureTexts.empty() || derivatives || matches ||
                        !reacquire || window != 0 || order != 0 || everyFrame || allDigits ||
                        !save.empty() || !project.empty() || !camera.empty() || frames != 0 ||
                        duration != 0.0 || resume;
    if (others)
        fail("--calibrate takes no other option than --board, -o and --quiet");
}

void TrackCommandLine::fail(const std::string& text) {
    // The first message wins, so a caller may go on after failing without hiding the cause:
    // "--calibrate=" after a video reports the second video and not the empty name.
    if (error.empty())
        error = text;
}

// The ranges and defaults in the text are written out and not taken from the constants the checks
// use, so a change to those constants or to an option has to be repeated here.
std::string TrackCommandLine::usage(const std::string& programName) {
    return "Usage: " + programName +
           " [--project P.xml] --point X,Y[@FRAME]... [--distance I,J]...\n"
           "       [--strain I,J[:L0]]... [--angle I,J[,K]]... [--derivatives] [--match]\n"
           "       [--window N] [--order P] [--no-reacquire] [--every-frame] [-o OUT.csv]\n"
           "       [--all-digits] [--save OUT.xml] [--frames N] [--duration S]\n"
           "       [--camera CAMERA.yml] [--threads N] [--resume] [--quiet] VIDEO\n"
           "       " +
           programName +
           " --calibrate BOARD_VIDEO --board WxH@SIZE[UNIT] -o CAMERA.yml [--quiet]\n"
           "       " +
           programName +
           " --help | --version\n"
           "Follows the point X,Y (pixels, from the top left corner) of the video VIDEO from\n"
           "frame FRAME on (counted from 1, as the window counts them; default 1) as fast as\n"
           "the machine allows, in the video's own time, and writes the Records as CSV, as\n"
           "File/Export Records does.\n"
           "VIDEO may be a live stream's address (rtsp://, rtsps://, http:// or https://),\n"
           "measured as it comes, in the time each frame came; it needs --frames or --duration.\n"
           "  --project P     the set-up (the chain, the scale, the recording, the measures)\n"
           "                  from the project P (.xml, .txt or .bin); default: Odrel.xml in\n"
           "                  the working directory when there is one, else the default set-up\n"
           "  --point X,Y[@FRAME]  a point to follow and the frame where it is picked; given\n"
           "                  again, one more point: P1, P2, ... in the order given, each\n"
           "                  picked at its own frame, which may not be before the one of the\n"
           "                  point before it; the analysis starts at P1's frame and ends when\n"
           "                  every point is lost\n"
           "  --distance I,J  the distance PI-PJ (points by number, from 1)\n"
           "  --strain I,J[:L0]  the strain of PI-PJ against L0 (in the scale's length unit;\n"
           "                  default: the distance in the series' first Record)\n"
           "  --angle I,J[,K]  with K the angle PI-PJ-PK at PJ, without the angle of PI-PJ\n"
           "                  to the horizontal\n"
           "  --derivatives   also the speeds and accelerations (Savitzky-Golay)\n"
           "  --match         also every point's match score against its key frame (1 for the\n"
           "                  same look; empty where none was measured)\n"
           "  --window N      their window: an odd number of Records, 3 to 51 (default 7)\n"
           "  --order P       their polynomial order, 1 to 5 and below N (default 2)\n"
           "                  measures given here replace the project's; what is not given\n"
           "                  stays as the project has it\n"
           "  --no-reacquire  a lost point stays lost: its key frame is not searched for in\n"
           "                  the frames that follow (default: as the project has it, on)\n"
           "  --every-frame   a Record in every frame, whatever the recording settings\n"
           "  -o OUT.csv      the CSV file (default: standard output)\n"
           "  --all-digits    positions and distances with 15 significant digits rather\n"
           "                  than 4 decimals\n"
           "  --save OUT.xml  also save the project with its Records; while the run records,\n"
           "                  its Records go to the journal OUT.xml.journal, which the save\n"
           "                  retires, so that an interrupted run loses at most its last second\n"
           "  --resume        continue the interrupted run of the same video and points from\n"
           "                  its journal beside --save's project, from the frame after its\n"
           "                  last Record\n"
           "  --frames N      end after N frames, the pick's frame counted\n"
           "  --duration S    end at the first frame S seconds or more after the pick's frame\n"
           "  --camera CAMERA.yml  the lens model (the imaging library's YAML, as --calibrate\n"
           "                  writes it) the positions are corrected with, in place of the\n"
           "                  project's\n"
           "  --calibrate BOARD_VIDEO  calibrates the lens from a video of a printed\n"
           "                  chessboard and writes the lens model to -o; nothing is followed\n"
           "  --board WxH@SIZE[UNIT]  the board: W x H inner corners, squares of SIZE\n"
           "                  (9x6@25mm)\n"
           "  --threads N     compute on at most N threads in all (1 to 1024; the imaging\n"
           "                  library's pool and the points worked on side by side, and from\n"
           "                  2 on the one that prepares the next frame), also for\n"
           "                  --calibrate; default: 2 for one point, else 4, or fewer on\n"
           "                  fewer cores, and 1 in a job of GNU parallel (PARALLEL_SEQ or\n"
           "                  PARALLEL_JOBSLOT set);\n"
           "                  without it, OPENCV_FOR_THREADS_NUM=N sets the library's own\n"
           "                  count\n"
           "  --quiet         no progress on standard error\n"
           "  --help          this text\n"
           "  --version       the version and the libraries'\n"
           "Exit status: 0 done; 1 the analysis or the calibration failed (a video, project\n"
           "or lens model that cannot be read, a point lost before its first Record, no board\n"
           "found, a file that cannot be written, a journal to resume that is missing or of\n"
           "another run, or one left by an interrupted run without --resume); 2 a bad command\n"
           "line; 3 the Records were written but the run was not complete (a stream that\n"
           "ended or stalled for 5 s, a video that ended with an error).\n";
}

std::string TrackCommandLine::version() {
    // Needs no instance, so the text can be had without parsing a command line. It ends in a
    // newline, as the usage text does, and can be printed as it is.
    return Version::program() + "\nBuilt with " + Version::libraries() + ".\n";
}
