#pragma once

// A fuzz input is one byte choosing the kind of project file ('x' XML, 't' text, 'b' binary by
// its value modulo 3) followed by the file's content. The fuzz target and the replay test read
// inputs the same way.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fuzz_input {

// Writes the input's content to a project file of its kind in directory and returns its name;
// the empty string for an empty input.
inline std::string writeProjectFile(const std::string& directory, const std::uint8_t* data,
                                    std::size_t size) {
    if (size == 0)
        return "";
    static const char* const extensions[] = {".xml", ".txt", ".bin"};
    const std::string name =
        directory + "/fuzz-" + std::to_string(::getpid()) + extensions[data[0] % 3];
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    return name;
}

// The first byte for a kind's extension.
inline char kindByte(const std::string& extension) {
    return extension == ".xml" ? 0 : extension == ".txt" ? 1 : 2;
}

} // namespace fuzz_input
