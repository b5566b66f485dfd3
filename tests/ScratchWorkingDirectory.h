#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A working directory of the test program's own, made empty in the system's temporary directory
// and removed with everything in it when the program ends: what the program writes beside its
// working directory's default project (Odrel.xml, its journal) is then never seen by another test
// program running beside it, nor by the next run.
class ScratchWorkingDirectory {
public:
    ScratchWorkingDirectory() {
        std::string name = (std::filesystem::temp_directory_path() / "odrel-test-XXXXXX").string();
        if (!::mkdtemp(name.data()))
            std::abort();
        path = name;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~ScratchWorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    ScratchWorkingDirectory(const ScratchWorkingDirectory&) = delete;
    ScratchWorkingDirectory& operator=(const ScratchWorkingDirectory&) = delete;

private:
    std::filesystem::path path;
    std::filesystem::path previous;
};
