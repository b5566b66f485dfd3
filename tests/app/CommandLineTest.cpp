/*
 * Builds argument lists as main would receive them, gives them to CommandLine and compares its
 * answers with tables of expected values. Both tables go through parse() and check the error text;
 * file name and thread count are compared only where no error is expected. The remaining tests
 * look for fixed pieces of the usage text, try the version option in several positions and rebuild
 * the version text from the libraries' own numbers.
 */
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

// GoogleTest finds this operator through the argument's namespace and prints a case as a command
// line. Arguments are not quoted, so "data/run 1.avi" looks like two.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    out << "odrel";
    for (const std::string& argument : c.arguments)
        out << ' ' << argument;
    return out;
}

// Taken by value because argv needs writable characters. The program name goes in before any
// pointer is taken, since inserting moves the strings. The strings and argv end with this call, so
// the getters must not depend on them.
CommandLine parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "odrel");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // As in main, argv[argc] is null and not counted: {"run.avi"} gives a count of 2 and three
    // pointers.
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

// A lone "-" is a file name, not an option. The first "--" ends the options, so "-odd name.avi"
// after it is a file, and a second "--" is one too: {"--", "a.avi", "--"} fails with two files.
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

struct ThreadsCase {
    std::vector<std::string> arguments; // after the program name
    int threads;                        // expected count; 0 when not given
    std::string fileName;               // expected file
    std::string error;                  // expected error; empty when the line is valid
};

std::ostream& operator<<(std::ostream& out, const ThreadsCase& c) {
    out << "odrel";
    for (const std::string& argument : c.arguments)
        out << ' ' << argument;
    return out;
}

class CommandLineThreadsTest : public testing::TestWithParam<ThreadsCase> {};

// --threads takes a whole count from 1 to LibraryThreads::maxThreads, as its value's next
// argument or after "=", among the toolkit's options; anything else is refused in odrel-track's
// words.
TEST_P(CommandLineThreadsTest, TakesACountOrSaysWhatIsWrong) {
    const ThreadsCase& c = GetParam();
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.getError(), c.error);
    if (c.error.empty()) {
        EXPECT_EQ(line.getThreads(), c.threads);
        EXPECT_EQ(line.getFileName(), c.fileName);
    }
}

const std::string notACount = " is not a number of threads from 1 to 1024";

// Both bounds are tried from each side: 1 and 1024 pass, 0 and 1025 fail. Given twice, the last
// count holds. "+2" and " 2" are refused although the usual library conversions would take them,
// and the twenty digits overflow 64 bits. "--threads=" has an empty value, while a closing
// "--threads" has none and gets another message.
INSTANTIATE_TEST_SUITE_P(
    Counts, CommandLineThreadsTest,
    testing::Values(
        ThreadsCase{{"run.avi"}, 0, "run.avi", ""},
        ThreadsCase{{"--threads", "1", "run.avi"}, 1, "run.avi", ""},
        ThreadsCase{{"run.avi", "--threads=4"}, 4, "run.avi", ""},
        ThreadsCase{{"-geometry", "800x600", "--threads", "1024", "-iconic"}, 1024, "", ""},
        ThreadsCase{{"--threads", "2", "--threads", "3"}, 3, "", ""},
        ThreadsCase{{"--", "--threads"}, 0, "--threads", ""},
        ThreadsCase{{"--threads", "0", "run.avi"}, 0, "", "--threads \"0\"" + notACount},
        ThreadsCase{{"--threads", "1025"}, 0, "", "--threads \"1025\"" + notACount},
        ThreadsCase{{"--threads=2.5"}, 0, "", "--threads \"2.5\"" + notACount},
        ThreadsCase{{"--threads", "-1"}, 0, "", "--threads \"-1\"" + notACount},
        ThreadsCase{{"--threads", "+2"}, 0, "", "--threads \"+2\"" + notACount},
        ThreadsCase{{"--threads", " 2"}, 0, "", "--threads \" 2\"" + notACount},
        ThreadsCase{{"--threads="}, 0, "", "--threads \"\"" + notACount},
        ThreadsCase{{"--threads", "99999999999999999999"},
                    0,
                    "",
                    "--threads \"99999999999999999999\"" + notACount},
        ThreadsCase{{"--threads", "x", "a.avi", "b.avi"}, 0, "", "--threads \"x\"" + notACount},
        ThreadsCase{{"run.avi", "--threads"}, 0, "", "--threads needs a value"}));

TEST(CommandLineUsageTest, NamesTheSynopsisAndTheToolkitOptions) {
    const std::string text = CommandLine::usage("odrel");
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(text.rfind("Usage: odrel [toolkit options] [FILE]\n", 0), 0u);
    EXPECT_NE(text.find(Fl::help), std::string::npos);
    EXPECT_NE(text.find("-g[eometry]"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n       odrel --version\n"), std::string::npos);
    EXPECT_NE(text.find("\n  --threads N "), std::string::npos);
}

// "--version" asks for the version alone, wherever it stands; after "--" it is a file's name.
TEST(CommandLineVersionTest, IsWantedAsAnOptionOnly) {
    EXPECT_FALSE(parse({}).isVersionWanted());
    EXPECT_FALSE(parse({"run.avi"}).isVersionWanted());
    // The first list spells out its type because the loop deduces the element type from it; bare
    // braces alone would give none.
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
    // FLTK packs its version as two decimal digits each for minor and patch: 10203 reads 1.2.3.
    // Boost leaves three digits for the minor number, hence the remainder by 1000: 102304 reads
    // 1.23.4.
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
