#include "imaging/LibraryThreads.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The library reads its variable once, when the program starts, so only the case without it
// can be set up here; the program with the variable is tested end to end.
TEST(LibraryThreads, OneThreadWithoutTheVariable) {
    if (std::getenv(LibraryThreads::variable))
        GTEST_SKIP() << LibraryThreads::variable << " is set for this test run";
    cv::setNumThreads(-1);
    if (cv::getNumThreads() == 1)
        GTEST_SKIP() << "the library uses one thread on this machine anyway";
    LibraryThreads::configure();
    EXPECT_EQ(cv::getNumThreads(), 1);
    cv::setNumThreads(-1);
}

// Sets environment variables for a test and puts back what was there before.
class Environment {
public:
    ~Environment() {
        for (const auto& [name, value] : saved)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }
    void set(const char* name, const char* value) {
        save(name);
        setenv(name, value, 1);
    }
    void unset(const char* name) {
        save(name);
        unsetenv(name);
    }

private:
    void save(const char* name) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

struct DefaultCase {
    const char* name;
    const char* parallelSeq;
    const char* parallelJobSlot;
    const char* libraryVariable;
    // -1: the desktop's count, at most the cores.
    int expected;
};

class LibraryThreadsDefault : public testing::TestWithParam<DefaultCase> {};

// One video on a desktop gets up to desktopThreads, a job of GNU parallel one thread, and the
// library's own variable leaves the count to the library (0).
TEST_P(LibraryThreadsDefault, FollowsTheEnvironment) {
    const DefaultCase& c = GetParam();
    Environment environment;
    const char* names[] = {LibraryThreads::parallelVariables[0],
                           LibraryThreads::parallelVariables[1], LibraryThreads::variable};
    const char* values[] = {c.parallelSeq, c.parallelJobSlot, c.libraryVariable};
    for (int i = 0; i < 3; ++i)
        if (values[i])
            environment.set(names[i], values[i]);
        else
            environment.unset(names[i]);
    const int desktop = std::min(LibraryThreads::desktopThreads, cv::getNumberOfCPUs());
    EXPECT_EQ(LibraryThreads::defaultThreads(), c.expected < 0 ? desktop : c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, LibraryThreadsDefault,
    testing::Values(DefaultCase{"Desktop", nullptr, nullptr, nullptr, -1},
                    DefaultCase{"ParallelSeq", "3", nullptr, nullptr, 1},
                    DefaultCase{"ParallelJobSlot", nullptr, "2", nullptr, 1},
                    DefaultCase{"ParallelBoth", "1", "1", nullptr, 1},
                    DefaultCase{"LibraryVariable", nullptr, nullptr, "2", 0},
                    DefaultCase{"LibraryVariableInParallel", "1", nullptr, "2", 0}),
    [](const testing::TestParamInfo<DefaultCase>& info) { return std::string(info.param.name); });

// A count bounds the library's pool, never beyond the cores; 0 takes the default.
TEST(LibraryThreads, ACountBoundsTheLibrary) {
    Environment environment;
    for (const char* name : LibraryThreads::parallelVariables)
        environment.unset(name);
    const int cores = cv::getNumberOfCPUs();
    const int previous = cv::getNumThreads();
    for (const int threads : {1, 2, 3, 64}) {
        LibraryThreads::configure(threads);
        EXPECT_EQ(cv::getNumThreads(), std::min(threads, cores)) << threads;
    }
    if (!std::getenv(LibraryThreads::variable)) {
        LibraryThreads::configure(0);
        EXPECT_EQ(cv::getNumThreads(), std::min(LibraryThreads::desktopThreads, cores));
        environment.set(LibraryThreads::parallelVariables[0], "7");
        LibraryThreads::configure(0);
        EXPECT_EQ(cv::getNumThreads(), 1);
    }
    cv::setNumThreads(previous);
}

} // namespace
