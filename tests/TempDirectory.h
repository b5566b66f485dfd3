#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include <unistd.h>

// A fresh, empty directory for the running test, named after the prefix, the process and the
// test, and removed with everything in it when the object goes (even after the test took the
// owner's permissions away from it).
class TempDirectory {
public:
    explicit TempDirectory(const std::string& prefix) {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = prefix + "-" + std::to_string(::getpid());
        if (test)
            name += std::string("-") + test->test_suite_name() + "." + test->name();
        // Parameterised tests are called "Name/0": one directory, not one inside another.
        std::replace(name.begin(), name.end(), '/', '_');
        root = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return root; }
    // The path of the entry called name.
    std::string path(const std::string& name) const { return (root / name).string(); }

    // The names of the entries, sorted.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root))
            names.insert(entry.path().filename().string());
        return names;
    }

    // The whole content of the file called name ("" when it cannot be read).
    std::string read(const std::string& name) const {
        std::ifstream stream(root / name, std::ios::binary);
        std::ostringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    // Replaces the file called name by one holding content.
    void write(const std::string& name, const std::string& content) const {
        std::ofstream stream(root / name, std::ios::binary | std::ios::trunc);
        stream << content;
    }

private:
    std::filesystem::path root;
};
