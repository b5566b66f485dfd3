#pragma once

#include <string>

// The program's command line: odrel [toolkit options] [--threads N] [FILE], or odrel --version.
// The toolkit's own window options (-geometry, -display, -scheme, ...) are handed to the
// toolkit, which applies them when the main window is shown; one further argument names a
// picture or video to open at start. "--threads N" (or "--threads=N") bounds the threads the
// frame path computes on. After "--" every argument is taken as the file, also one that starts
// with "-".
class CommandLine {
public:
    // Parses argv[1] to argv[argc - 1]; the toolkit takes note of its options.
    CommandLine(int argc, char** argv);

    // False when an argument is neither a toolkit option nor the one file.
    bool isValid() const { return error.empty(); }
    // What is wrong with the command line; empty when it is valid.
    const std::string& getError() const { return error; }
    // The file to open at start; empty when none was named.
    const std::string& getFileName() const { return fileName; }
    // "--version": the version text is wanted, and nothing else is done.
    bool isVersionWanted() const { return versionWanted; }
    // The most threads the window computes on (1 to LibraryThreads::maxThreads); 0 when not
    // given.
    int getThreads() const { return threads; }

    // The usage text: the synopsis and the toolkit's options, one a line.
    static std::string usage(const std::string& programName);
    // The version text: the program's version, then the libraries' it is built with, as
    // Help/About shows them.
    static std::string version();

private:
    static int takeArgument(int argc, char** argv, int& i);
    void takeThreads(const std::string& value);
    void fail(const std::string& text);

    std::string fileName;
    std::string error;
    bool optionsEnded = false;
    bool versionWanted = false;
    int threads = 0;
};
