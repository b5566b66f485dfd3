#include "app/TrackCommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Parsed {
    std::vector<std::string> arguments;
    // Empty when the line is valid; else a text the error must hold.
    std::string error;
    double x = 0;
    double y = 0;
    long frame = 0;
};

TrackCommandLine parse(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"odrel-track"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    return TrackCommandLine(static_cast<int>(argv.size()), argv.data());
}

class TrackCommandLineCase : public testing::TestWithParam<Parsed> {};

TEST_P(TrackCommandLineCase, ReadsThePointOrSaysWhatIsWrong) {
    const Parsed& c = GetParam();
    const TrackCommandLine line = parse(c.arguments);
    if (c.error.empty()) {
        ASSERT_TRUE(line.isValid()) << line.getError();
        EXPECT_EQ(line.getX(), c.x);
        EXPECT_EQ(line.getY(), c.y);
        EXPECT_EQ(line.getFrame(), c.frame);
        // The video is the one argument that names a ".avi" file.
        const auto video =
            std::find_if(c.arguments.begin(), c.arguments.end(), [](const std::string& argument) {
                return argument.size() > 4 && argument.rfind(".avi") == argument.size() - 4;
            });
        ASSERT_NE(video, c.arguments.end());
        EXPECT_EQ(line.getVideo(), *video);
    } else {
        EXPECT_FALSE(line.isValid());
        EXPECT_NE(line.getError().find(c.error), std::string::npos) << line.getError();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TrackCommandLineCase,
    testing::Values(Parsed{{"--point", "10,20", "v.avi"}, "", 10, 20, 0},
                    Parsed{{"--point=12.5,7.25@3", "v.avi"}, "", 12.5, 7.25, 3},
                    Parsed{{"v.avi", "--point", "0,0@0"}, "", 0, 0, 0},
                    Parsed{{"--point", "1e1,2", "--", "-v.avi"}, "", 10, 2, 0},
                    Parsed{{"--point", "-1,5", "v.avi"}, "", -1, 5, 0}, Parsed{{}, "no point"},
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
    const TrackCommandLine plain = parse({"--point", "3,4", "video.avi"});
    EXPECT_FALSE(plain.isEveryFrame());
    EXPECT_FALSE(plain.isAllDigits());
    EXPECT_FALSE(plain.isQuiet());
    EXPECT_TRUE(plain.getCsv().empty());
    EXPECT_TRUE(plain.getSave().empty());
    EXPECT_TRUE(plain.getProject().empty());
}

TEST(TrackCommandLine, HelpNeedsNothingElse) {
    EXPECT_TRUE(parse({"--help"}).isHelpWanted());
    EXPECT_TRUE(parse({"-h"}).isHelpWanted());
    EXPECT_FALSE(parse({"--point", "1,2", "v.avi"}).isHelpWanted());
    const std::string usage = TrackCommandLine::usage("odrel-track");
    EXPECT_EQ(usage.rfind("Usage: odrel-track [--project P.xml] --point X,Y[@FRAME]", 0), 0u);
    EXPECT_NE(usage.find("Exit status"), std::string::npos);
}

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
    EXPECT_NE(TrackCommandLine::usage("odrel-track").find("\n  --version "), std::string::npos);
}

struct Limited {
    std::vector<std::string> arguments;
    // Empty when the line is valid; else a text the error must hold.
    std::string error;
    long frames = 0;
    double duration = 0;
};

class TrackCommandLineLimit : public testing::TestWithParam<Limited> {};

// A stream has no end of its own: it needs --frames or --duration, which a video may take too.
TEST_P(TrackCommandLineLimit, EndsAStreamOrSaysWhatIsWrong) {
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

const std::string feed = "http://127.0.0.1:8080/feed.mjpg";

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

TEST(TrackCommandLine, HelpTellsTheStreamAndItsEnd) {
    const std::string usage = TrackCommandLine::usage("odrel-track");
    EXPECT_NE(usage.find("\n  --frames N "), std::string::npos);
    EXPECT_NE(usage.find("\n  --duration S "), std::string::npos);
    EXPECT_NE(usage.find("rtsp://"), std::string::npos);
}

} // namespace
