/*
 * Feeds argument lists for odrel-track to TrackCommandLine and checks either the values it read or
 * the error it reports. In the table-driven tests a row passes through parse(), which builds an
 * argv as main() would receive it, and the row's error text picks the branch: empty means the
 * getters are compared, anything else means the line must be invalid and its message is compared.
 * Two helpers add the arguments that many rows share, so a row spells out little more than what it
 * is about. The plain tests cover the count limits, flags and their defaults, and the usage text.
 * The tests share constants but no changing state, so they can run in any order.
 */
#include "app/TrackCommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// A row is filled by position and what it leaves out keeps its default. An error row therefore
// needs just its arguments and the text, and the coordinates and frame it leaves at their defaults
// are not looked at.
struct Parsed {
    std::vector<std::string> arguments;
    // Empty when the line is valid; else a text the error must hold.
    std::string error;
    // Compared with exact equality, so a row's number must be the very double that its text gives:
    // 12.5 and 7.25 have exact binary forms.
    double x = 0;
    double y = 0;
    // Counted from 1, as the window counts them.
    long frame = 1;
};

// The pointer array ends with this call, and for a braced list the strings end with the caller's
// statement. The tests read the returned line after that, so what it gives back must not point
// into either.
TrackCommandLine parse(const std::vector<std::string>& arguments) {
    // Index 0 holds the program's name, as in main(), so the row's own arguments start at index 1.
    std::vector<const char*> argv{"odrel-track"};
    // Taken by reference because c_str() must point into the caller's strings; a copy made per
    // turn would be gone before the constructor reads it.
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    // The count includes the program's name: "--point", "10,20", "v.avi" gives 4. No null pointer
    // closes the array as it does in main(), so the count is the one bound on it.
    return TrackCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Holds nothing of its own; it exists to tie the test below to its table of rows, which must name
// this same class.
class TrackCommandLineCase : public testing::TestWithParam<Parsed> {};

// Reads one point per line. A valid row checks the coordinates, frame and video; an error row
// checks that the message names the right trouble, not merely that the line was refused.
TEST_P(TrackCommandLineCase, ReadsThePointOrSaysWhatIsWrong) {
    const Parsed& c = GetParam();
    const TrackCommandLine line = parse(c.arguments);
    if (c.error.empty()) {
        // Stops the test here when the line is refused and prints the parser's own message, so
        // that the getters are not compared for a line that was never accepted.
        ASSERT_TRUE(line.isValid()) << line.getError();
        EXPECT_EQ(line.getX(), c.x);
        EXPECT_EQ(line.getY(), c.y);
        EXPECT_EQ(line.getFrame(), c.frame);
        // The video is the one argument that names a ".avi" file.
        const auto video =
            std::find_if(c.arguments.begin(), c.arguments.end(), [](const std::string& argument) {
                // The length test must come first. For a three-character argument such as "1,2",
                // size() - 4 wraps round to the largest value, which is also what rfind() returns
                // when it finds nothing, so the two would compare equal and the argument would
                // pass as the video.
                return argument.size() > 4 && argument.rfind(".avi") == argument.size() - 4;
            });
        // Guards the dereference below: a valid row added without a ".avi" argument fails here
        // instead of reading past the end.
        ASSERT_NE(video, c.arguments.end());
        EXPECT_EQ(line.getVideo(), *video);
    } else {
        EXPECT_FALSE(line.isValid());
        // A search for part of the message, so that a row can give just the words that matter; the
        // whole message is printed when they are not in it.
        EXPECT_NE(line.getError().find(c.error), std::string::npos) << line.getError();
    }
}

// The valid rows show a value joined by "=", options after the video, negative coordinates,
// exponents ("1e1,2" gives 10 and 2) and "--", after which "-v.avi" is a file name. The refused
// ones show that a coordinate must be a finite decimal number with nothing before or after it:
// "12x", " 1", "nan", "1e999" and "0x10" fail. The prefix Lines serves other tables too; the class
// name after it keeps the test names apart.
INSTANTIATE_TEST_SUITE_P(
    Lines, TrackCommandLineCase,
    testing::Values(Parsed{{"--point", "10,20", "v.avi"}, "", 10, 20, 1},
                    Parsed{{"--point=12.5,7.25@3", "v.avi"}, "", 12.5, 7.25, 3},
                    Parsed{{"v.avi", "--point", "0,0@1"}, "", 0, 0, 1},
                    Parsed{{"--point", "1e1,2", "--", "-v.avi"}, "", 10, 2, 1},
                    Parsed{{"--point", "-1,5", "v.avi"}, "", -1, 5, 1}, Parsed{{}, "no point"},
                    Parsed{{"v.avi"}, "no point"}, Parsed{{"--point", "1,2"}, "no video"},
                    Parsed{{"--point"}, "--point needs a value"},
                    Parsed{{"--point", "12x,7", "v.avi"}, "is not X,Y"},
                    Parsed{{"--point", "12", "v.avi"}, "is not X,Y"},
                    Parsed{{"--point", "1,2,3", "v.avi"}, "is not X,Y"},
                    Parsed{{"--point", " 1,2", "v.avi"}, "is not X,Y"},
                    Parsed{{"--point", "nan,1", "v.avi"}, "is not X,Y"},
                    Parsed{{"--point", "1,inf", "v.avi"}, "is not X,Y"},
                    Parsed{{"--point", "1e999,1", "v.avi"}, "is not X,Y"},
                    Parsed{{"--point", "0x10,1", "v.avi"}, "is not X,Y"},
                    Parsed{{"--point", "1,+", "v.avi"}, "is not X,Y"},
                    Parsed{{"--point", "1,2@", "v.avi"}, "not a frame number"},
                    Parsed{{"--point", "1,2@1.5", "v.avi"}, "not a frame number"},
                    Parsed{{"--point", "1,2@-1", "v.avi"}, "not a frame number"},
                    Parsed{{"--point", "1,2@99999999999999999999", "v.avi"}, "not a frame number"},
                    Parsed{{"--point", "1@2,3", "v.avi"}, "is not X,Y"},
                    Parsed{{"--point", "1,2", "a.avi", "b.avi"}, "more than one video"},
                    Parsed{{"--point", "1,2", "--fast", "v.avi"}, "unknown option \"--fast\""},
                    Parsed{{"--point", "1,2", "--quiet=yes", "v.avi"}, "takes no value"},
                    Parsed{{"--point", "1,2", "-o", "", "v.avi"}, "-o needs a file name"},
                    Parsed{{"--point", "1,2", "--project=", "v.avi"}, "needs a file name"}));

// Several points and the measures between them.
struct Measured {
    // The rows fill these fields by position, so a new field belongs at the end; put in between,
    // it would shift the values of the rows that reach that far.
    std::vector<std::string> arguments;
    // Empty when the line is valid; else a text the error must hold.
    std::string error;
    // A valid row needs at least one point, since the test reads the first without asking whether
    // it is there.
    std::vector<TrackCommandLine::Pick> points;
    // In the order of the options on the line, whatever their kinds.
    std::vector<Measure> measures;
    bool derivatives = false;
    // 0 here and in order means that neither --window nor --order was given; 0 is no value a user
    // can set for either.
    unsigned window = 0;
    unsigned order = 0;
    bool matches = false;
};

class TrackCommandLineMeasures : public testing::TestWithParam<Measured> {};

// Checks the whole set-up of a line with several points: the picks, the measures between them and
// the settings for derivatives and matches. Fields a row leaves out are checked too, against their
// defaults, so an option that switched on something else would show.
TEST_P(TrackCommandLineMeasures, ReadsThePointsAndMeasuresOrSaysWhatIsWrong) {
    const Measured& c = GetParam();
    const TrackCommandLine line = parse(c.arguments);
    // An error row ends here, because its empty list of points would not bear the reads further
    // down.
    if (!c.error.empty()) {
        EXPECT_FALSE(line.isValid());
        EXPECT_NE(line.getError().find(c.error), std::string::npos) << line.getError();
        return;
    }
    ASSERT_TRUE(line.isValid()) << line.getError();
    // Must be an assertion that stops the test: the loop indexes both lists by the row's length
    // and would run past a shorter one.
    ASSERT_EQ(line.getPoints().size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        EXPECT_EQ(line.getPoints()[i].x, c.points[i].x) << i;
        EXPECT_EQ(line.getPoints()[i].y, c.points[i].y) << i;
        EXPECT_EQ(line.getPoints()[i].frame, c.points[i].frame) << i;
    }
    // The getters for a single point answer for the first pick. For picks at frames 3, 3 and 9,
    // getFrame() gives 3.
    EXPECT_EQ(line.getX(), c.points[0].x);
    EXPECT_EQ(line.getFrame(), c.points[0].frame);
    EXPECT_EQ(line.getMeasures(), c.measures);
    EXPECT_EQ(line.isDerivativesWanted(), c.derivatives);
    EXPECT_EQ(line.getWindow(), c.window);
    EXPECT_EQ(line.getOrder(), c.order);
    EXPECT_EQ(line.areMatchesWanted(), c.matches);
}

using Kind = Measure::Kind;
// Holds the video as well, so it is a valid line by itself and serves as the first row of the
// table.
const std::vector<std::string> twoPoints{"--point", "1,2", "--point", "3,4", "v.avi"};

// The shared arguments go in front, so a row's own come last: {"--match"} becomes --point 1,2
// --point 3,4 v.avi --match. The rows for a missing value rely on this, as "--distance" must have
// nothing after it.
std::vector<std::string> withTwoPoints(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), twoPoints.begin(), twoPoints.end());
    return arguments;
}

// The frame of a pick counts from 1, as the window's status line and Video/Go to Frame... do:
// @1 is the video's first frame, and so is a point without @; there is no frame 0.
struct Numbered {
    // Here the error is the complete message, not a part of it as in the other tables.
    std::vector<std::string> arguments;
    // Empty when the line is valid; else the whole error.
    std::string error;
    // One number per pick, in the order of the line; a valid row must have at least one, since the
    // test reads the front.
    std::vector<long> frames;
};

class TrackCommandLineFrames : public testing::TestWithParam<Numbered> {};

// Compares the messages whole, so a change of their wording, even of a quote or a comma, must be
// made in the table as well.
TEST_P(TrackCommandLineFrames, CountsTheFramesFromOne) {
    const Numbered& c = GetParam();
    const TrackCommandLine line = parse(c.arguments);
    if (!c.error.empty()) {
        EXPECT_FALSE(line.isValid());
        EXPECT_EQ(line.getError(), c.error);
        return;
    }
    ASSERT_TRUE(line.isValid()) << line.getError();
    std::vector<long> frames;
    // Gathers the frames into a list of their own, so that one comparison checks both their number
    // and their order and prints both lists when they differ.
    for (const TrackCommandLine::Pick& pick : line.getPoints())
        frames.push_back(pick.frame);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(line.getFrame(), c.frames.front());
}

// "@0" and "@00" get the same complaint, so the number counts and not its spelling, while "@-1" is
// refused as no frame number at all. Frames may repeat from one point to the next, as in 1, 1, 2,
// but may not fall: 2 followed by 1 is refused, and the message names the earlier point's frame.
INSTANTIATE_TEST_SUITE_P(
    Lines, TrackCommandLineFrames,
    testing::Values(
        Numbered{{"--point", "320,240", "v.avi"}, "", {1}},
        Numbered{{"--point", "320,240@1", "v.avi"}, "", {1}},
        Numbered{{"--point", "320,240@100", "v.avi"}, "", {100}},
        Numbered{{"--point", "320,240", "--point", "10,10@1", "--point", "5,5@2", "v.avi"},
                 "",
                 {1, 1, 2}},
        Numbered{{"--point", "320,240@0", "v.avi"}, "--point \"320,240@0\": frames count from 1"},
        Numbered{{"--point=320,240@00", "v.avi"}, "--point \"320,240@00\": frames count from 1"},
        Numbered{{"--point", "1,2", "--point", "3,4@0", "v.avi"},
                 "--point \"3,4@0\": frames count from 1"},
        Numbered{{"--point", "1,2@-1", "v.avi"},
                 "the frame in \"1,2@-1\" is not a frame number (1, 2, 3, ...)"},
        Numbered{{"--point", "1,2@2", "--point", "3,4@1", "v.avi"},
                 "the point \"3,4@1\" is picked at an earlier frame than the point before it "
                 "(2): the frames of the points may not decrease"}));

// --angle makes an Inclination from two points and an Angle from three. The points keep the order
// given, so --strain 2,1:50.5 goes from 2 to 1 with gauge length 50.5, and the 0 before it fills
// the place of the third point. The window must be odd, with 1 and 53 both refused; the order may
// be neither 0 nor 6 and must stay below the window, so window 5 with order 5 fails although each
// is accepted elsewhere or in itself.
INSTANTIATE_TEST_SUITE_P(
    Lines, TrackCommandLineMeasures,
    testing::Values(
        Measured{twoPoints, "", {{1, 2, 1}, {3, 4, 1}}},
        Measured{{"--point", "1,2@3", "--point=5,6@3", "--point", "7,8@9", "v.avi"},
                 "",
                 {{1, 2, 3}, {5, 6, 3}, {7, 8, 9}}},
        Measured{withTwoPoints({"--distance", "1,2", "--strain", "2,1:50.5", "--angle", "1,2",
                                "--strain=1,2", "--derivatives"}),
                 "",
                 {{1, 2, 1}, {3, 4, 1}},
                 {Measure(Kind::Distance, 1, 2), Measure(Kind::Strain, 2, 1, 0, 50.5),
                  Measure(Kind::Inclination, 1, 2), Measure(Kind::Strain, 1, 2)},
                 true},
        Measured{{"--point", "1,2", "--point", "3,4", "--point", "5,6", "--angle", "1,2,3",
                  "--window", "9", "--order", "3", "v.avi"},
                 "",
                 {{1, 2, 1}, {3, 4, 1}, {5, 6, 1}},
                 {Measure(Kind::Angle, 1, 2, 3)},
                 false,
                 9,
                 3},
        Measured{withTwoPoints({"--match"}), "", {{1, 2, 1}, {3, 4, 1}}, {}, false, 0, 0, true},
        // One of the two alone sets the other to its default.
        Measured{withTwoPoints({"--window", "5"}), "", {{1, 2, 1}, {3, 4, 1}}, {}, false, 5, 2},
        Measured{withTwoPoints({"--order", "4"}), "", {{1, 2, 1}, {3, 4, 1}}, {}, false, 7, 4},
        Measured{{"--point", "1,2@5", "--point", "3,4@4", "v.avi"}, "at an earlier frame"},
        Measured{withTwoPoints({"--distance", "1,3"}), "there is no point 3 (2 points given"},
        Measured{withTwoPoints({"--distance", "0,1"}), "there is no point 0"},
        Measured{{"--point", "1,2", "--strain", "1,2", "v.avi"}, "no point 2 (1 point given"},
        Measured{withTwoPoints({"--distance", "2,2"}), "points must be distinct"},
        Measured{
            {"--point", "1,2", "--point", "3,4", "--point", "5,6", "--angle", "1,2,1", "v.avi"},
            "--angle 1,2,1: a measure's points must be distinct"},
        Measured{withTwoPoints({"--distance", "1"}), "--distance \"1\" is not I,J"},
        Measured{withTwoPoints({"--distance", "1,2,3"}), "is not I,J"},
        Measured{withTwoPoints({"--distance", "1,x"}), "is not I,J"},
        Measured{withTwoPoints({"--distance", "1,-2"}), "is not I,J"},
        Measured{withTwoPoints({"--angle", "1,2,3,4"}), "is not I,J,K or I,J"},
        Measured{withTwoPoints({"--angle", "1"}), "is not I,J,K or I,J"},
        Measured{withTwoPoints({"--strain", "1,2:0"}), "gauge length"},
        Measured{withTwoPoints({"--strain", "1,2:-5"}), "gauge length"},
        Measured{withTwoPoints({"--strain", "1,2:"}), "gauge length"},
        Measured{withTwoPoints({"--strain", "1,2:nan"}), "gauge length"},
        Measured{withTwoPoints({"--strain", "1:2"}), "is not I,J or I,J:L0"},
        Measured{withTwoPoints({"--window", "4"}), "--window \"4\" is not an odd number"},
        Measured{withTwoPoints({"--window", "1"}), "is not an odd number"},
        Measured{withTwoPoints({"--window", "53"}), "is not an odd number"},
        Measured{withTwoPoints({"--order", "0"}), "--order \"0\" is not a polynomial order"},
        Measured{withTwoPoints({"--order", "6"}), "is not a polynomial order"},
        Measured{withTwoPoints({"--window", "5", "--order", "5"}),
                 "--order 5 must be below --window 5"},
        Measured{withTwoPoints({"--window", "3", "--order", "4"}), "must be below --window 3"},
        Measured{withTwoPoints({"--distance"}), "--distance needs a value"},
        Measured{withTwoPoints({"--derivatives=yes"}), "--derivatives takes no value"}));

// Fills a line exactly to both limits, which must be valid, and then goes one past each limit in
// turn.
TEST(TrackCommandLine, CountsAtMostTheMostPointsAndMeasures) {
    std::vector<std::string> arguments{"v.avi"};
    // Gives the points "0,1" to "63,1", 64 in all.
    for (unsigned i = 0; i < 64; ++i) {
        arguments.push_back("--point");
        arguments.push_back(std::to_string(i) + ",1");
    }
    for (unsigned i = 0; i < 64; ++i) {
        arguments.push_back("--distance");
        // Runs from point 1 to points 2 to 64 for the first 63 measures. The last turn, i = 63,
        // would ask for point 65, so it goes back to point 2; the line thus holds "1,2" twice, and
        // is still valid.
        arguments.push_back("1," + std::to_string(i + 2 > 64 ? 2 : i + 2));
    }
    const TrackCommandLine full = parse(arguments);
    ASSERT_TRUE(full.isValid()) << full.getError();
    EXPECT_EQ(full.getPoints().size(), 64u);
    EXPECT_EQ(full.getMeasures().size(), 64u);
    // A fresh copy of the full line, so that each of the two longer lines breaks one limit and the
    // message can be told apart.
    std::vector<std::string> morePoints = arguments;
    morePoints.insert(morePoints.end(), {"--point", "1,1"});
    EXPECT_NE(parse(morePoints).getError().find("more than 64 points"), std::string::npos);
    std::vector<std::string> moreMeasures = arguments;
    // An angle added to 64 distances is refused: the limit is on the measures together, not on
    // each kind.
    moreMeasures.insert(moreMeasures.end(), {"--angle", "1,2"});
    EXPECT_NE(parse(moreMeasures).getError().find("more than 64 measures"), std::string::npos);
}

// Mixes options before and after the point and puts the video last, so a flag that wrongly took
// the next argument as its value would upset what follows it.
TEST(TrackCommandLine, TakesEveryOption) {
    const TrackCommandLine line =
        parse({"--project", "set-up.xml", "--point", "3,4@5", "--every-frame", "-o", "out.csv",
               "--all-digits", "--save", "out.xml", "--quiet", "video.avi"});
    ASSERT_TRUE(line.isValid()) << line.getError();
    EXPECT_EQ(line.getProject(), "set-up.xml");
    EXPECT_TRUE(line.isEveryFrame());
    EXPECT_TRUE(line.isAllDigits());
    EXPECT_EQ(line.getCsv(), "out.csv");
    EXPECT_EQ(line.getSave(), "out.xml");
    EXPECT_TRUE(line.isQuiet());
    EXPECT_EQ(line.getVideo(), "video.avi");
    // The shortest valid line gives the defaults: flags off and file names empty, which is how a
    // caller can tell that an option was not given.
    const TrackCommandLine plain = parse({"--point", "3,4", "video.avi"});
    EXPECT_FALSE(plain.isEveryFrame());
    EXPECT_FALSE(plain.isAllDigits());
    EXPECT_FALSE(plain.isQuiet());
    EXPECT_TRUE(plain.getCsv().empty());
    EXPECT_TRUE(plain.getSave().empty());
    EXPECT_TRUE(plain.getProject().empty());
}

// Neither a point nor a video is there, and help is still recognised, in its long and its short
// form.
TEST(TrackCommandLine, HelpNeedsNothingElse) {
    EXPECT_TRUE(parse({"--help"}).isHelpWanted());
    EXPECT_TRUE(parse({"-h"}).isHelpWanted());
    EXPECT_FALSE(parse({"--point", "1,2", "v.avi"}).isHelpWanted());
    const std::string usage = TrackCommandLine::usage("odrel-track");
    // rfind() with position 0 can match at the very start or not at all, so this checks that the
    // text begins with the synopsis.
    EXPECT_EQ(usage.rfind("Usage: odrel-track [--project P.xml] --point X,Y[@FRAME]", 0), 0u);
    EXPECT_NE(usage.find("Exit status"), std::string::npos);
}

// The option counts alone and among others, but not after "--", where the same word is taken as
// the video's name. Given a value, it is refused.
TEST(TrackCommandLine, VersionNeedsNothingElse) {
    const TrackCommandLine alone = parse({"--version"});
    EXPECT_TRUE(alone.isValid()) << alone.getError();
    EXPECT_TRUE(alone.isVersionWanted());
    EXPECT_FALSE(alone.isHelpWanted());
    EXPECT_TRUE(parse({"--point", "1,2", "--version", "v.avi"}).isVersionWanted());
    EXPECT_FALSE(parse({"--point", "1,2", "v.avi"}).isVersionWanted());
    const TrackCommandLine named = parse({"--point", "1,2", "--", "--version"});
    EXPECT_FALSE(named.isVersionWanted());
    EXPECT_EQ(named.getVideo(), "--version");
    EXPECT_NE(parse({"--version=1"}).getError().find("--version takes no value"),
              std::string::npos);
    // The line break and the two spaces find the option's own entry in the list, not a mention of
    // it elsewhere in the text.
    EXPECT_NE(TrackCommandLine::usage("odrel-track").find("\n  --version "), std::string::npos);
}

struct Limited {
    std::vector<std::string> arguments;
    // Empty when the line is valid; else a text the error must hold.
    std::string error;
    // 0 in this field and the next means that no such limit was given, which leaves no room for 0
    // as a limit: the table has "--frames 0" and "--duration 0" refused.
    long frames = 0;
    double duration = 0;
};

class TrackCommandLineLimit : public testing::TestWithParam<Limited> {};

// A stream has no end of its own: it needs --frames or --duration, which a video may take too.
TEST_P(TrackCommandLineLimit, EndsAStreamOrSaysWhatIsWrong) {
    // Both limits are compared on a valid line, so a row that gives one also checks that the other
    // stayed at 0.
    const Limited& c = GetParam();
    const TrackCommandLine line = parse(c.arguments);
    if (c.error.empty()) {
        ASSERT_TRUE(line.isValid()) << line.getError();
        EXPECT_EQ(line.getFrames(), c.frames);
        EXPECT_EQ(line.getDuration(), c.duration);
    } else {
        EXPECT_FALSE(line.isValid());
        EXPECT_NE(line.getError().find(c.error), std::string::npos) << line.getError();
    }
}

// The http address is what makes this a stream: with it a line without a limit is refused, while
// the same line with "v.avi" is valid.
const std::string feed = "http://127.0.0.1:8080/feed.mjpg";

// The two limits may stand together, and both are kept: 3 frames and 60 seconds. In the row with
// --frames straight before the address, the option takes the address as its value, so the
// complaint is about the number; "needs a value" comes when nothing follows at all.
INSTANTIATE_TEST_SUITE_P(
    Limits, TrackCommandLineLimit,
    testing::Values(Limited{{"--point", "1,2", "--frames", "100", feed}, "", 100, 0},
                    Limited{{"--point", "1,2", "--duration=2.5", feed}, "", 0, 2.5},
                    Limited{
                        {"--point", "1,2", "--frames=3", "--duration", "60", "v.avi"}, "", 3, 60},
                    Limited{{"--point", "1,2", "v.avi"}, "", 0, 0},
                    Limited{{"--point", "1,2", feed}, "a stream has no end"},
                    Limited{{"--point", "1,2", "--frames", "0", feed}, "not a number of frames"},
                    Limited{{"--point", "1,2", "--frames", "1.5", feed}, "not a number of frames"},
                    Limited{{"--point", "1,2", "--frames", feed}, "not a number of frames"},
                    Limited{{"--point", "1,2", "--duration", "0", feed}, "seconds above 0"},
                    Limited{{"--point", "1,2", "--duration", "nan", feed}, "seconds above 0"},
                    Limited{{"--point", "1,2", "--duration", "1e10", feed}, "at most 1000000000"},
                    Limited{{"--point", "1,2", "--frames"}, "--frames needs a value"}));

// The count stands last, so that an error row can leave it out.
struct Threads {
    std::vector<std::string> arguments;
    // Empty when the line is valid; else a text the error must hold.
    std::string error;
    int threads = 0;
};

class TrackCommandLineThreads : public testing::TestWithParam<Threads> {};

// --threads takes a whole count from 1 to LibraryThreads::maxThreads; without it the count is 0,
// the program's default.
TEST_P(TrackCommandLineThreads, TakesACountOrSaysWhatIsWrong) {
    // An error row that gives part of the message, such as "from 1 to 1024", still fixes the range
    // the user is told.
    const Threads& c = GetParam();
    const TrackCommandLine line = parse(c.arguments);
    if (c.error.empty()) {
        ASSERT_TRUE(line.isValid()) << line.getError();
        EXPECT_EQ(line.getThreads(), c.threads);
    } else {
        EXPECT_FALSE(line.isValid());
        EXPECT_NE(line.getError().find(c.error), std::string::npos) << line.getError();
    }
}

// Both ends of the range are valid, 1 and 1024, and their neighbours 0 and 1025 are not. A number
// too long for an integer is refused like the others rather than cut down to one that fits. The
// calibration row shows that --threads goes with --calibrate as well.
INSTANTIATE_TEST_SUITE_P(
    Counts, TrackCommandLineThreads,
    testing::Values(
        Threads{{"--point", "1,2", "v.avi"}, "", 0},
        Threads{{"--point", "1,2", "--threads", "1", "v.avi"}, "", 1},
        Threads{{"--threads=4", "--point", "1,2", "v.avi"}, "", 4},
        Threads{{"--point", "1,2", "--threads", "1024", "v.avi"}, "", 1024},
        Threads{{"--calibrate", "b.avi", "--board", "9x6@25mm", "-o", "c.yml", "--threads", "2"},
                "",
                2},
        Threads{{"--point", "1,2", "--threads", "0", "v.avi"},
                "--threads \"0\" is not a number of threads from 1 to 1024"},
        Threads{{"--point", "1,2", "--threads", "1025", "v.avi"}, "from 1 to 1024"},
        Threads{{"--point", "1,2", "--threads", "2.5", "v.avi"}, "from 1 to 1024"},
        Threads{{"--point", "1,2", "--threads", "-1", "v.avi"}, "from 1 to 1024"},
        Threads{{"--point", "1,2", "--threads", "99999999999999999999", "v.avi"}, "from 1 to 1024"},
        Threads{{"--point", "1,2", "--threads"}, "--threads needs a value"}));

// Looks for the option in the synopsis, in brackets as it may be left out, and as an entry in the
// list.
TEST(TrackCommandLine, HelpTellsTheThreads) {
    const std::string usage = TrackCommandLine::usage("odrel-track");
    EXPECT_NE(usage.find("[--threads N]"), std::string::npos);
    EXPECT_NE(usage.find("\n  --threads N "), std::string::npos);
    EXPECT_NE(usage.find("PARALLEL_SEQ"), std::string::npos);
    // The variable's sentence ends before the next option.
    EXPECT_NE(usage.find("sets the library's own\n                  count\n  --quiet"),
              std::string::npos);
}

// Someone who reads the help must find both ways to end a stream and an example of a stream's
// address.
TEST(TrackCommandLine, HelpTellsTheStreamAndItsEnd) {
    const std::string usage = TrackCommandLine::usage("odrel-track");
    EXPECT_NE(usage.find("\n  --frames N "), std::string::npos);
    EXPECT_NE(usage.find("\n  --duration S "), std::string::npos);
    EXPECT_NE(usage.find("rtsp://"), std::string::npos);
}

} // namespace

namespace {

struct BoardCase {
    std::vector<std::string> arguments;
    // Empty when the line is valid; else a text the error must hold.
    std::string error;
    // Filled in the order width, height, square, unit: "9x6@25mm" becomes 9, 6, 25.0, "mm".
    // Without a unit the last is empty.
    TrackCommandLine::Board board;
};

class TrackCommandLineCalibration : public testing::TestWithParam<BoardCase> {};

// A valid row must be made by calibrating(), since the file names expected below are the ones that
// helper puts in.
TEST_P(TrackCommandLineCalibration, ReadsTheBoardOrSaysWhatIsWrong) {
    const BoardCase& c = GetParam();
    const TrackCommandLine line = parse(c.arguments);
    if (!c.error.empty()) {
        EXPECT_FALSE(line.isValid());
        EXPECT_NE(line.getError().find(c.error), std::string::npos) << line.getError();
        return;
    }
    ASSERT_TRUE(line.isValid()) << line.getError();
    EXPECT_TRUE(line.isCalibrationWanted());
    // The value of --calibrate takes the video's place, so the line needs no separate argument for
    // it.
    EXPECT_EQ(line.getVideo(), "board.mp4");
    // With --calibrate the file named by -o is still read through getCsv(), although it is to hold
    // the camera.
    EXPECT_EQ(line.getCsv(), "camera.yml");
    EXPECT_EQ(line.getBoard().width, c.board.width);
    EXPECT_EQ(line.getBoard().height, c.board.height);
    EXPECT_EQ(line.getBoard().square, c.board.square);
    EXPECT_EQ(line.getBoard().unit, c.board.unit);
}

// Builds a complete calibration line around a board and appends what a row adds. Since the line is
// valid with a good board and nothing more, an error can be put down to the board or to the
// addition.
const std::vector<std::string> calibrating(const std::string& board,
                                           const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments{"--calibrate", "board.mp4", "--board",
                                       board,         "-o",        "camera.yml"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// One text for the malformed boards, whether the shape, a count, the size or the unit is at fault.
const char* const badBoard = "is not WxH@SIZE[UNIT]";

// Counts of 2 and 100 are taken, 1 and 101 are not, and the size must be above 0. The unit is what
// follows the number: "1.5in" splits into 1.5 and "in", while "25m m" is refused for its space.
// --quiet may be added, --point may not, and a stream cannot stand in for the video file.
INSTANTIATE_TEST_SUITE_P(
    Lines, TrackCommandLineCalibration,
    testing::Values(
        BoardCase{calibrating("9x6@25mm"), "", {9, 6, 25.0, "mm"}},
        BoardCase{calibrating("2x100@0.5"), "", {2, 100, 0.5, ""}},
        BoardCase{calibrating("7x5@1.5in", {"--quiet"}), "", {7, 5, 1.5, "in"}},
        BoardCase{calibrating("9x6"), badBoard}, BoardCase{calibrating("9*6@25mm"), badBoard},
        BoardCase{calibrating("1x6@25mm"), badBoard}, BoardCase{calibrating("9x101@25"), badBoard},
        BoardCase{calibrating("9x6@0mm"), badBoard}, BoardCase{calibrating("9x6@-2mm"), badBoard},
        BoardCase{calibrating("9x6@mm"), badBoard}, BoardCase{calibrating("9x6@25m m"), badBoard},
        BoardCase{calibrating("9x6@nan"), badBoard}, BoardCase{calibrating("x6@25"), badBoard},
        BoardCase{calibrating("9x6@25", {"--point", "1,2"}), "takes no other option"},
        BoardCase{calibrating("9x6@25", {"video.avi"}), "more than one video"},
        BoardCase{{"--calibrate", "board.mp4", "--board", "9x6@25"}, "needs -o CAMERA.yml"},
        BoardCase{{"--calibrate", "board.mp4", "-o", "camera.yml"}, "needs --board"},
        BoardCase{{"--board", "9x6@25", "--point", "1,2", "v.avi"}, "--board is for --calibrate"},
        BoardCase{{"--calibrate", "rtsp://camera/board", "--board", "9x6@25", "-o", "c.yml"},
                  "needs a video file"},
        BoardCase{{"--calibrate", "", "--board", "9x6@25", "-o", "c.yml"}, "needs a file name"}));

// --camera names a lens model for an ordinary tracking line and does not turn it into a
// calibration. Left out, the name is empty; given as "--camera=", the empty name makes the line
// invalid, so the two cases cannot be mixed up.
TEST(TrackCommandLine, TakesALensModel) {
    const TrackCommandLine line = parse({"--camera", "camera.yml", "--point", "3,4", "v.avi"});
    ASSERT_TRUE(line.isValid()) << line.getError();
    EXPECT_EQ(line.getCamera(), "camera.yml");
    EXPECT_FALSE(line.isCalibrationWanted());
    EXPECT_TRUE(parse({"--point", "3,4", "v.avi"}).getCamera().empty());
    EXPECT_FALSE(parse({"--camera=", "--point", "3,4", "v.avi"}).isValid());
    const std::string usage = TrackCommandLine::usage("odrel-track");
    // Adds the option to the failure message, since the three checks share one line and would
    // otherwise look alike.
    for (const char* option : {"\n  --camera CAMERA.yml ", "\n  --calibrate BOARD_VIDEO ",
                               "\n  --board WxH@SIZE[UNIT] "})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
