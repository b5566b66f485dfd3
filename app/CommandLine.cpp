#include "app/CommandLine.h"

#include "app/Version.h"

#include <FL/Fl.H>

namespace {

// The command line being parsed: the toolkit's parser calls back through a plain function
// without user data.
CommandLine* parsing = nullptr;

} // namespace

CommandLine::CommandLine(int argc, char** argv) {
    parsing = this;
    int next = 1;
    // The toolkit asks takeArgument first about every argument and parses it itself only when
    // it is refused; it stops at the first argument that neither takes.
    const int parsed = Fl::args(argc, argv, next, takeArgument);
    parsing = nullptr;
    if (error.empty() && (parsed == 0 || next < argc))
        error = "unknown option or option without its value: \"" + std::string(argv[next]) + "\"";
}

int CommandLine::takeArgument(int, char** argv, int& i) {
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
        // Options are the toolkit's; "-" alone is a file name.
        if (argument.size() > 1 && argument[0] == '-')
            return 0;
    }
    if (line.fileName.empty())
        line.fileName = argument;
    else if (line.error.empty())
        line.error = "more than one file: \"" + line.fileName + "\" and \"" + argument + "\"";
    ++i;
    return 1;
}

std::string CommandLine::usage(const std::string& programName) {
    return "Usage: " + programName +
           " [toolkit options] [FILE]\n"
           "       " +
           programName +
           " --version\n"
           "Opens FILE at start: a project (.xml, .txt, .bin), a picture, a video, or a\n"
           "picture of a numbered sequence (name_000001.jpg), which plays the sequence.\n"
           "  --version       prints the version and the libraries' and ends\n"
           "Toolkit options:\n" +
           Fl::help + "\n";
}

std::string CommandLine::version() {
    return Version::program() + "\nBuilt with " + Version::toolkit(Fl::api_version()) + ", " +
           Version::libraries() + ".\n";
}
