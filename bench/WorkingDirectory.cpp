#include "bench/WorkingDirectory.h"

#include <system_error>

WorkingDirectory::WorkingDirectory(const std::string& directory)
    : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() {
    // A destructor must not throw: a directory gone meanwhile leaves the working one as it is.
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
}
