#include "imaging/LibraryThreads.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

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
    std::size_t points;
    bool paced;
    // -1: onePointThreads, -2: desktopThreads, each at most the cores.
    int expected;
};

class LibraryThreadsDefault : public testing::TestWithParam<DefaultCase> {};

int countOf(int expected) {
    const int threads =
        expected == -1 ? LibraryThreads::onePointThreads : LibraryThreads::desktopThreads;
    return expected < 0 ? std::min(threads, cv::getNumberOfCPUs()) : expected;
}

// One video on a desktop gets one thread for one point (or none) at its pace, up to
// onePointThreads for it when frames come back to back, up to desktopThreads for several
// points; a job of GNU parallel gets one thread, and the library's own variable leaves the
// count to the library (0).
TEST_P(LibraryThreadsDefault, FollowsTheEnvironmentThePointsAndThePace) {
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
    EXPECT_EQ(LibraryThreads::defaultThreads(c.points, c.paced), countOf(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, LibraryThreadsDefault,
    testing::Values(DefaultCase{"NoPoint", nullptr, nullptr, nullptr, 0, false, -1},
                    DefaultCase{"OnePoint", nullptr, nullptr, nullptr, 1, false, -1},
                    DefaultCase{"TwoPoints", nullptr, nullptr, nullptr, 2, false, -2},
                    DefaultCase{"MostPoints", nullptr, nullptr, nullptr, 64, false, -2},
                    DefaultCase{"NoPointPaced", nullptr, nullptr, nullptr, 0, true, 1},
                    DefaultCase{"OnePointPaced", nullptr, nullptr, nullptr, 1, true, 1},
                    DefaultCase{"TwoPointsPaced", nullptr, nullptr, nullptr, 2, true, -2},
                    DefaultCase{"ParallelSeq", "3", nullptr, nullptr, 8, false, 1},
                    DefaultCase{"ParallelJobSlot", nullptr, "2", nullptr, 1, false, 1},
                    DefaultCase{"ParallelBoth", "1", "1", nullptr, 8, true, 1},
                    DefaultCase{"LibraryVariable", nullptr, nullptr, "2", 8, false, 0},
                    DefaultCase{"LibraryVariableOnePointPaced", nullptr, nullptr, "2", 1, true, 0},
                    DefaultCase{"LibraryVariableInParallel", "1", nullptr, "2", 8, false, 0}),
    [](const testing::TestParamInfo<DefaultCase>& info) { return std::string(info.param.name); });

// A count bounds the library's pool, never beyond the cores, whatever the points; 0 takes the
// default for the points.
TEST(LibraryThreads, ACountBoundsTheLibrary) {
    Environment environment;
    for (const char* name : LibraryThreads::parallelVariables)
        environment.unset(name);
    const int cores = cv::getNumberOfCPUs();
    const int previous = cv::getNumThreads();
    for (const int threads : {1, 2, 3, 64})
        for (const std::size_t points : {std::size_t{1}, std::size_t{8}}) {
            LibraryThreads::configure(threads, points);
            EXPECT_EQ(cv::getNumThreads(), std::min(threads, cores)) << threads;
        }
    if (!std::getenv(LibraryThreads::variable)) {
        LibraryThreads::configure(0, 1);
        EXPECT_EQ(cv::getNumThreads(), std::min(LibraryThreads::onePointThreads, cores));
        LibraryThreads::configure(0, 8);
        EXPECT_EQ(cv::getNumThreads(), std::min(LibraryThreads::desktopThreads, cores));
        environment.set(LibraryThreads::parallelVariables[0], "7");
        LibraryThreads::configure(0, 8);
        EXPECT_EQ(cv::getNumThreads(), 1);
    }
    cv::setNumThreads(previous);
}

// The window without a count follows the points and the pace: the library's count changes as
// they do, and only the window's own set-up turns that on or off. A count given holds whatever
// the points and the pace.
TEST(LibraryThreads, TheWindowFollowsThePointsUnlessGivenACount) {
    if (std::getenv(LibraryThreads::variable))
        GTEST_SKIP() << LibraryThreads::variable << " is set for this test run";
    Environment environment;
    for (const char* name : LibraryThreads::parallelVariables)
        environment.unset(name);
    const int cores = cv::getNumberOfCPUs();
    const int previous = cv::getNumThreads();
    const int unpaced = std::min(LibraryThreads::onePointThreads, cores);
    const int several = std::min(LibraryThreads::desktopThreads, cores);

    LibraryThreads::configureWindow(0);
    EXPECT_EQ(cv::getNumThreads(), 1);
    const struct {
        std::size_t points;
        bool paced;
        int threads;
    } steps[] = {{1, true, 1},        {3, true, several}, {8, false, several}, {1, false, unpaced},
                 {0, false, unpaced}, {0, true, 1},       {2, true, several}};
    for (const auto& step : steps) {
        LibraryThreads::follow(step.points, step.paced);
        EXPECT_EQ(cv::getNumThreads(), step.threads)
            << step.points << " points, paced " << step.paced;
    }
    // The library is told only when the choice changes: a count set meanwhile stays while the
    // choice holds, and the next change of the choice is applied.
    cv::setNumThreads(1);
    LibraryThreads::follow(3, false);
    EXPECT_EQ(cv::getNumThreads(), 1);
    // One point at its pace takes one thread, and one point as fast as possible then takes
    // more: a change of the choice on every machine of two cores or more, where several points
    // and one point unpaced may both take two.
    LibraryThreads::follow(1, true);
    EXPECT_EQ(cv::getNumThreads(), 1);
    LibraryThreads::follow(1, false);
    EXPECT_EQ(cv::getNumThreads(), unpaced);

    LibraryThreads::configureWindow(3);
    EXPECT_EQ(cv::getNumThreads(), std::min(3, cores));
    for (const std::size_t points : {std::size_t{1}, std::size_t{8}, std::size_t{0}})
        for (const bool paced : {true, false}) {
            LibraryThreads::follow(points, paced);
            EXPECT_EQ(cv::getNumThreads(), std::min(3, cores)) << points << " points";
        }
    cv::setNumThreads(previous);
}

} // namespace
