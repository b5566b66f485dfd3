/*
 * Checks the tick values chosen for an axis range against a table of cases, allowing 1e-12 for
 * rounding, and checks that a NaN or infinite end gives an empty list.
 */
#include "ui/records/PlotTicks.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace {

struct TickCase {
    double low, high;
    int most;
    std::vector<double> ticks;
};

std::ostream& operator<<(std::ostream& out, const TickCase& c) {
    return out << c.low << " to " << c.high << ", at most " << c.most;
}

class PlotTicksTest : public testing::TestWithParam<TickCase> {};

TEST_P(PlotTicksTest, NiceValuesInsideTheRange) {
    const std::vector<double> ticks =
        PlotTicks::ticks(GetParam().low, GetParam().high, GetParam().most);
    // Asserted rather than expected, as the loop indexes both lists up to this size.
    ASSERT_EQ(ticks.size(), GetParam().ticks.size());
    for (std::size_t k = 0; k < ticks.size(); ++k)
        EXPECT_NEAR(ticks[k], GetParam().ticks[k], 1e-12) << k;
}

// From 0 to 10 a step of 2 gives six ticks, which fits a limit of 6 but not of 5, so there the
// step is 5. From 0.13 to 0.61 the ticks start at 0.2, the first multiple of 0.1 inside. Equal
// ends still give an axis: 240 to 240 becomes 239, 240, 241.
INSTANTIATE_TEST_SUITE_P(Ranges, PlotTicksTest,
                         testing::Values(TickCase{0, 10, 6, {0, 2, 4, 6, 8, 10}},
                                         TickCase{0, 10, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                                         TickCase{0, 10, 5, {0, 5, 10}},
                                         TickCase{0.13, 0.61, 6, {0.2, 0.3, 0.4, 0.5, 0.6}},
                                         TickCase{-37, 112, 8, {-20, 0, 20, 40, 60, 80, 100}},
                                         TickCase{996, 1004, 5, {996, 998, 1000, 1002, 1004}},
                                         TickCase{240, 240, 3, {239, 240, 241}},
                                         TickCase{3, 9, 1, {5}},
                                         TickCase{0, 4.92, 6, {0, 1, 2, 3, 4}}));

TEST(PlotTicksEdgeTest, EndsThatAreNoNumbersGiveNoTicks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(PlotTicks::ticks(nan, 1, 5).empty());
    EXPECT_TRUE(PlotTicks::ticks(0, inf, 5).empty());
}

} // namespace
