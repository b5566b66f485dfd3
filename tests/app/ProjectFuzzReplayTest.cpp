/*
 * Replays stored fuzz inputs as ordinary tests. Each file of a folder is read whole, written out
 * again as a project file in the temporary folder and given to Project::load. Files in "corpus"
 * must load and files in "regressions" must be refused, so both tests differ only in the folder
 * and the result they expect.
 */
#include "app/Project.h"
#include "fuzz/FuzzInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path fuzzData = fs::path(ODREL_TEST_DATA).parent_path() / "fuzz";

std::vector<std::uint8_t> readInput(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> inputsIn(const std::string& folder) {
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(fuzzData / folder))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    return inputs;
}

// Loads a fuzz input as a project file; true when it loaded, false when it was refused with an
// exception. A crash ends the test program.
bool loads(const fs::path& input) {
    const std::vector<std::uint8_t> data = readInput(input);
    const std::string name =
        fuzz_input::writeProjectFile(fs::temp_directory_path().string(), data.data(), data.size());
    bool loaded = false;
    try {
        // A null result counts as refused, the same as a std::exception.
        loaded = Project::load(name) != nullptr;
    } catch (const std::exception&) {
    }
    // Reached after a refusal too, since the catch above swallows the exception.
    fs::remove(name);
    return loaded;
}

TEST(ProjectFuzzReplayTest, TheSeedsAreProjectsThatLoad) {
    const auto seeds = inputsIn("corpus");
    // Without this an empty folder would pass, as the loop would check nothing.
    ASSERT_FALSE(seeds.empty());
    for (const auto& seed : seeds)
        EXPECT_TRUE(loads(seed)) << seed;
}

TEST(ProjectFuzzReplayTest, DamagedProjectsAreRefusedWithoutACrash) {
    const auto damaged = inputsIn("regressions");
    ASSERT_FALSE(damaged.empty());
    for (const auto& input : damaged)
        EXPECT_FALSE(loads(input)) << input;
}

} // namespace
