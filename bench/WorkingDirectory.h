#pragma once

#include <filesystem>
#include <string>

// Makes directory the working directory while it lives, and puts the one before back when it
// ends, also by an exception.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& directory);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous;
};
