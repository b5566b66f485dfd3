#pragma once

#include "app/TrackProgram.h"

#include <sstream>
#include <string>
#include <vector>

// odrel-track run in the test's own process, as its main runs it, without a terminal.
struct TrackOutcome {
    int status;
    std::string out;
    std::string err;

    static TrackOutcome of(const std::vector<std::string>& arguments) {
        std::vector<const char*> argv{"odrel-track"};
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        std::ostringstream out;
        std::ostringstream err;
        const int status =
            TrackProgram::run(static_cast<int>(argv.size()), argv.data(), out, err, false);
        return {status, out.str(), err.str()};
    }
};
