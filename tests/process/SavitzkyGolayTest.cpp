/*
 * Checks the derivatives that SavitzkyGolay computes from values at possibly uneven times, mostly
 * against a known truth. In the results NaN stands for a sample without a derivative, and
 * expectDerivativesOnlyIn turns that rule into a check. unevenTimes supplies repeatable times. The
 * cases go from exact polynomials through gaps, short input and noise to refused constructor
 * arguments.
 */
#include "process/records/SavitzkyGolay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Times of a 25 fps series with uneven steps: each step 0.04 s give or take up to 40 %.
std::vector<double> unevenTimes(std::size_t count, unsigned seed = 3) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0.6, 1.4);
    // The first time is always there, so a count of 0 still gives one sample. With 80 samples the
    // shortest possible span is 79 * 0.024 s = 1.9 s, so the series reaches at least 14.4 and the
    // moment 13.0 of the polynomial test lies inside.
    std::vector<double> times{12.5};
    while (times.size() < count)
        times.push_back(times.back() + 0.04 * jitter(random));
    return times;
}

// Only the samples of the indices in [begin, end) have derivatives.
void expectDerivativesOnlyIn(const std::vector<double>& derivative, std::size_t begin,
                             std::size_t end) {
    for (std::size_t k = 0; k < derivative.size(); ++k)
        EXPECT_EQ(std::isnan(derivative[k]), k < begin || k >= end) << k;
}

TEST(SavitzkyGolayTest, PolynomialsUpToTheOrderAreDerivedExactly) {
    // c0 + c1 t + ... + c5 t^5 in the time from a moment inside the series, and its derivatives.
    const double coefficients[] = {3.0, -2.0, 5.0, -4.0, 1.5, -0.7};
    // The order must stay below the window, so the window of 3 runs with orders 1 and 2 while the
    // others go up to 5.
    for (unsigned window : {3u, 7u, 11u, 51u})
        for (unsigned order = 1; order <= 5 && order < window; ++order) {
            SavitzkyGolay filter(window, order);
            const std::vector<double> times = unevenTimes(80, window + order);
            std::vector<double> values;
            std::vector<double> firstTruth;
            std::vector<double> secondTruth;
            for (double time : times) {
                const double t = time - 13.0;
                double value = 0, first = 0, second = 0;
                for (unsigned degree = 0; degree <= order; ++degree) {
                    value += coefficients[degree] * std::pow(t, degree);
                    if (degree >= 1)
                        first += degree * coefficients[degree] * std::pow(t, degree - 1);
                    if (degree >= 2)
                        second += degree * (degree - 1.0) * coefficients[degree] *
                                  std::pow(t, degree - 2);
                }
                values.push_back(value);
                firstTruth.push_back(first);
                secondTruth.push_back(second);
            }
            std::vector<double> first;
            std::vector<double> second;
            filter.derive(times, values, first, second);
            // A centred window needs half its width on either side: 7 gives 3, so samples 3 to 76
            // of the 80 have a derivative; 51 gives 25 and leaves samples 25 to 54.
            const std::size_t half = window / 2;
            expectDerivativesOnlyIn(first, half, times.size() - half);
            for (std::size_t k = half; k + half < times.size(); ++k) {
                EXPECT_NEAR(first[k], firstTruth[k], 1e-9 * (1 + std::abs(firstTruth[k])))
                    << window << " " << order << " " << k;
                // A straight line fit says nothing about curvature, so order 1 must give NaN
                // rather than 0.
                if (order == 1)
                    EXPECT_TRUE(std::isnan(second[k]));
                else
                    EXPECT_NEAR(second[k], secondTruth[k], 1e-7 * (1 + std::abs(secondTruth[k])))
                        << window << " " << order << " " << k;
            }
        }
}

TEST(SavitzkyGolayTest, GapsAndMissingValuesAreNotBridged) {
    // A straight line of slope 2 over 40 samples, 0.04 s apart; a missing value at 10, and a
    // step of 0.2 s (five times the median) between 24 and 25.
    std::vector<double> times;
    std::vector<double> values;
    for (int k = 0; k < 40; ++k) {
        // From sample 25 on the times are shifted by 0.16 s, which turns the one step before it
        // into 0.04 + 0.16 = 0.2 s.
        times.push_back(0.04 * k + (k >= 25 ? 0.16 : 0.0));
        values.push_back(2.0 * times.back());
    }
    values[10] = nan;
    SavitzkyGolay filter(5, 2);
    std::vector<double> first;
    std::vector<double> second;
    filter.derive(times, values, first, second);
    // Runs 0-9, 11-24, 25-39, each without its outer two samples.
    for (std::size_t k = 0; k < times.size(); ++k) {
        // The window of 5 reaches two samples each way and must not cross the end of a run. Sample
        // 10 belongs to no run.
        const bool inside = (k >= 2 && k <= 7) || (k >= 13 && k <= 22) || (k >= 27 && k <= 37);
        EXPECT_EQ(std::isnan(first[k]), !inside) << k;
        EXPECT_EQ(std::isnan(second[k]), !inside) << k;
        if (inside) {
            EXPECT_NEAR(first[k], 2.0, 1e-9) << k;
            EXPECT_NEAR(second[k], 0.0, 1e-6) << k;
        }
    }
    // A step of up to three times the median is no gap.
    times = {0, 1, 2, 5, 6, 7, 8};
    // The steps are 1, 1, 3, 1, 1, 1 with a median of 1, so the step from 2 to 5 sits exactly on
    // the limit. The seven samples stay one run, and the window of 5 leaves indices 2, 3 and 4.
    values = times;
    filter.derive(times, values, first, second);
    expectDerivativesOnlyIn(first, 2, 5);
}

TEST(SavitzkyGolayTest, ShortSeriesHaveNoDerivatives) {
    SavitzkyGolay filter;
    // A leftover 1.0 in an output would fail the NaN check, so this shows that derive replaces old
    // contents.
    std::vector<double> first{1.0};
    std::vector<double> second{1.0};
    const std::vector<double> six{0, 1, 2, 3, 4, 5};
    filter.derive(six, six, first, second);
    expectDerivativesOnlyIn(first, 0, 0);
    expectDerivativesOnlyIn(second, 0, 0);
    filter.derive({}, {}, first, second);
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(second.empty());
    EXPECT_THROW(filter.derive(six, {1.0}, first, second), std::invalid_argument);
}

TEST(SavitzkyGolayTest, SmoothsNoiseBetterThanTheDifferenceQuotient) {
    // sin(2 pi 0.5 t) at 25 fps with seeded white noise of 0.01.
    const double omega = 2 * 3.14159265358979323846 * 0.5;
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<double> times;
    std::vector<double> values;
    for (int k = 0; k < 250; ++k) {
        times.push_back(0.04 * k);
        values.push_back(std::sin(omega * times.back()) + noise(random));
    }
    SavitzkyGolay filter;
    std::vector<double> first;
    std::vector<double> second;
    filter.derive(times, values, first, second);
    double filtered = 0.0;
    double quotient = 0.0;
    // The three outer samples on each side have no filtered derivative. A single NaN would make
    // the whole sum NaN and the final comparison false.
    for (std::size_t k = 3; k + 3 < times.size(); ++k) {
        const double truth = omega * std::cos(omega * times[k]);
        const double difference = (values[k + 1] - values[k - 1]) / (times[k + 1] - times[k - 1]);
        // The errors are summed as squares, so a quarter of the noise gain becomes about a
        // sixteenth here, well under the factor 0.2.
        filtered += std::pow(first[k] - truth, 2);
        quotient += std::pow(difference - truth, 2);
    }
    // The window of 7 has about a quarter of the central difference's noise gain.
    EXPECT_LT(filtered, 0.2 * quotient);
}

TEST(SavitzkyGolayTest, RefusesWindowsAndOrdersOutOfRange) {
    struct Case {
        unsigned window, order;
        const char* text;
    };
    // Windows must be odd and from 3 to 51, orders from 1 to 5 and below the window. The first row
    // breaks both rules, since 1 is not below 1, and expects the text for the window, which is
    // therefore checked first.
    const Case cases[] = {
        {1, 1, "SavitzkyGolay - Window out of range"},
        {8, 2, "SavitzkyGolay - Window out of range"},
        {53, 2, "SavitzkyGolay - Window out of range"},
        {7, 0, "SavitzkyGolay - Order out of range"},
        {7, 6, "SavitzkyGolay - Order out of range"},
        {3, 3, "SavitzkyGolay - Order out of range"},
    };
    for (const Case& c : cases) {
        try {
            SavitzkyGolay filter(c.window, c.order);
            ADD_FAILURE() << c.window << " " << c.order;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    EXPECT_NO_THROW(SavitzkyGolay(3, 2));
    EXPECT_NO_THROW(SavitzkyGolay(51, 5));
}

} // namespace
