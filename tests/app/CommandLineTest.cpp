#include "app/CommandLine.h"

#include <FL/Fl.H>
#include <boost/version.hpp>
#include <gtest/gtest.h>
#include <opencv2/core/version.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Case {
    std::vector<std::string> arguments; // after the program name
    std::string fileName;               // expected file
    std::string error;                  // expected error; empty when the line is valid
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    out << "odrel";
    for (const std::string& argument : c.arguments)
        out << ' ' << argument;
    return out;
}

CommandLine parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "odrel");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return CommandLine(static_cast<int>(arguments.size()), argv.data());
}

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, TakesToolkitOptionsAndOneFile) {
    const Case& c = GetParam();
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.getError(), c.error);
    EXPECT_EQ(line.isValid(), c.error.empty());
    if (c.error.empty()) {
        EXPECT_EQ(line.getFileName(), c.fileName);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    testing::Values(
        Case{{}, "", ""}, Case{{"run.avi"}, "run.avi", ""},
        Case{{"-geometry", "800x600", "data/run 1.avi"}, "data/run 1.avi", ""},
        Case{{"run.avi", "-scheme", "plastic", "-iconic"}, "run.avi", ""},
        Case{{"-g", "640x504+0+0", "-notooltips"}, "", ""}, Case{{"-"}, "-", ""},
        Case{{"--", "-odd name.avi"}, "-odd name.avi", ""},
        Case{{"-nonsense"}, "", "unknown option or option without its value: \"-nonsense\""},
        Case{{"run.avi", "--verbose"},
             "",
             "unknown option or option without its value: \"--verbose\""},
        Case{{"-geometry"}, "", "unknown option or option without its value: \"-geometry\""},
        Case{{"a.avi", "b.avi"}, "", "more than one file: \"a.avi\" and \"b.avi\""},
        Case{{"--", "a.avi", "--"}, "", "more than one file: \"a.avi\" and \"--\""}));

TEST(CommandLineUsageTest, NamesTheSynopsisAndTheToolkitOptions) {
    const std::string text = CommandLine::usage("odrel");
    EXPECT_EQ(text.rfind("Usage: odrel [toolkit options] [FILE]\n", 0), 0u);
    EXPECT_NE(text.find(Fl::help), std::string::npos);
    EXPECT_NE(text.find("-g[eometry]"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n       odrel --version\n"), std::string::npos);
}

// "--version" asks for the version alone, wherever it stands; after "--" it is a file's name.
TEST(CommandLineVersionTest, IsWantedAsAnOptionOnly) {
    EXPECT_FALSE(parse({}).isVersionWanted());
    EXPECT_FALSE(parse({"run.avi"}).isVersionWanted());
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--version"},
                                                      {"-scheme", "plastic", "--version"},
                                                      {"run.avi", "--version"}}) {
        const CommandLine line = parse(arguments);
        EXPECT_TRUE(line.isValid()) << line.getError();
        EXPECT_TRUE(line.isVersionWanted());
    }
    const CommandLine named = parse({"--", "--version"});
    EXPECT_FALSE(named.isVersionWanted());
    EXPECT_EQ(named.getFileName(), "--version");
    EXPECT_EQ(parse({"--versions"}).getError(),
              "unknown option or option without its value: \"--versions\"");
}

TEST(CommandLineVersionTest, NamesTheProjectsVersionAndTheLibraries) {
    const int fltk = Fl::api_version();
    const std::string expected =
        "Odrel V" ODREL_TEST_VERSION "\nBuilt with FLTK " + std::to_string(fltk / 10000) + "." +
        std::to_string(fltk / 100 % 100) + "." + std::to_string(fltk % 100) + ", OpenCV " +
        CV_VERSION + ", Boost " + std::to_string(BOOST_VERSION / 100000) + "." +
        std::to_string(BOOST_VERSION / 100 % 1000) + "." + std::to_string(BOOST_VERSION % 100) +
        ".\n";
    EXPECT_EQ(CommandLine::version(), expected);
}

} // namespace
