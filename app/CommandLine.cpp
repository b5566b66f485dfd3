/*
 * Turns the argument list into a file name, a thread count, a version request or one error text.
 * The constructor lends the object to a static callback through a file-level pointer, and the
 * toolkit's parser walks the arguments, offering each to that callback before trying it itself.
 * Faults are collected as text rather than thrown, so the caller has to ask for validity after
 * construction.
 */
#include "app/CommandLine.h"

#include "app/Version.h"
#include "imaging/LibraryThreads.h"

#include <FL/Fl.H>

namespace {

// The command line being parsed: the toolkit's parser calls back through a plain function
// without user data.
CommandLine* parsing = nullptr;

} // namespace

CommandLine::CommandLine(int argc, char** argv) {
    // Must be set before Fl::args, since takeArgument dereferences it unchecked; because it is
    // shared, two command lines cannot be parsed at the same time.
    parsing = this;
    int next = 1;
    // The toolkit asks takeArgument first about every argument and parses it itself only when
    // it is refused; it stops at the first argument that neither takes.
    const int parsed = Fl::args(argc, argv, next, takeArgument);
    parsing = nullptr;
    // An error noted by takeArgument wins over this general one; next still below argc means the
    // parser stopped early, at argv[next].
    if (error.empty() && (parsed == 0 || next < argc))
        error = "unknown option or option without its value: \"" + std::string(argv[next]) + "\"";
}

// Returning 1 tells the parser the argument was taken, and i must already be moved past it; 0
// leaves i alone for the toolkit.
int CommandLine::takeArgument(int argc, char** argv, int& i) {
    CommandLine& line = *parsing;
    const std::string argument = argv[i];
    if (!line.optionsEnded) {
        if (argument == "--") {
            line.optionsEnded = true;
            ++i;
            return 1;
        }
        if (argument == "--version") {
            line.versionWanted = true;
            ++i;
            return 1;
        }
        const std::string threadsOption = "--threads";
        if (argument == threadsOption) {
            if (i + 1 >= argc)
                line.fail(threadsOption + " needs a value");
            else
                line.takeThreads(argv[i + 1]);
            // With the value missing this goes one past argc, which still ends the parser's loop.
            i += 2;
            return 1;
        }
        if (argument.rfind(threadsOption + "=", 0) == 0) {
            // For "--threads=4" the option is 9 characters long, so the value starts at index 10
            // and is "4".
            line.takeThreads(argument.substr(threadsOption.size() + 1));
            ++i;
            return 1;
        }
        // Options are the toolkit's; "-" alone is a file name.
        if (argument.size() > 1 && argument[0] == '-')
            return 0;
    }
    if (line.fileName.empty())
        line.fileName = argument;
    else
        line.fail("more than one file: \"" + line.fileName + "\" and \"" + argument + "\"");
    ++i;
    return 1;
}

void CommandLine::takeThreads(const std::string& value) {
    // A bad count does not stop parsing; later arguments are still taken.
    if (!LibraryThreads::readCount(value, threads))
        fail(LibraryThreads::countError(value));
}

void CommandLine::fail(const std::string& text) {
    // The first fault is the one reported.
    if (error.empty())
        error = text;
}

std::string CommandLine::usage(const std::string& programName) {
    return "Usage: " + programName +
           " [toolkit options] [FILE]\n"
           "       " +
           programName +
           " --version\n"
           "Opens FILE at start: a project (.xml, .txt, .bin), a picture, a video, or a\n"
           "picture of a numbered sequence (name_000001.jpg), which plays the sequence.\n"
           "  --threads N     compute on at most N threads in all (1 to 1024; the imaging\n"
           "                  library's pool and the points worked on side by side);\n"
           "                  default, chosen again as the points and the pace change: 1\n"
           "                  for one point or none at the video's pace, 2 for it As Fast As\n"
           "                  Possible, 4 for several points, or fewer on fewer cores; 1 in a\n"
           "                  job of GNU parallel (PARALLEL_SEQ or PARALLEL_JOBSLOT set);\n"
           "                  without it, OPENCV_FOR_THREADS_NUM=N sets the library's own\n"
           "                  count\n"
           "  --version       prints the version and the libraries' and ends\n"
           "Toolkit options:\n" +
           Fl::help + "\n";
}

std::string CommandLine::version() {
    // The toolkit's version is asked of the linked library at run time.
    return Version::program() + "\nBuilt with " + Version::toolkit(Fl::api_version()) + ", " +
           Version::libraries() + ".\n";
}
