#pragma once

#include <string>
#include <vector>

// Another program run to its end from a benchmark, its standard output discarded (a usage text
// would go into the benchmark's table).
class ChildProcess {
public:
    struct Times {
        double wall = 0.0;
        // Processor time of the child and of the children it waited for.
        double cpu = 0.0;
    };

    // Runs arguments, the program's path first. Throws std::runtime_error, its text beginning
    // with who, if the program cannot start ("who - cannot start <path>") or does not exit with
    // 0 ("who - <name> failed").
    static Times run(std::vector<std::string> arguments, const std::string& who,
                     const std::string& name);
};
