#pragma once

// A file holding a fuzz input for the length of one run: written when made, removed when it
// goes. It lies in the directory ODREL_FUZZ_DIR names (scripts/fuzz gives each campaign one of its
// own), else in /tmp, and its name holds the process number, so that the workers of a campaign
// never share a file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

class ScratchFile {
public:
    // Writes the bytes to "<directory>/fuzz-<pid><extension>".
    ScratchFile(const std::string& extension, const std::uint8_t* data, std::size_t size) {
        const char* directory = std::getenv("ODREL_FUZZ_DIR");
        name = std::string(directory ? directory : "/tmp") + "/fuzz-" + std::to_string(::getpid()) +
               extension;
        std::ofstream file(name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ~ScratchFile() { std::remove(name.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& getName() const { return name; }

private:
    std::string name;
};
