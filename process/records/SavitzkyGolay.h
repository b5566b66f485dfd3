#pragma once

#include <vector>

// First and second time derivatives of a sampled value by a local least-squares polynomial
// (Savitzky-Golay over the samples' own times): for every sample a polynomial of the order is
// fitted to the window of samples centred on it, in the time from that sample, and its
// derivatives there are the sample's. Uneven time steps are taken exactly as they are.
//
// Gaps are never bridged: a value that is NaN, a time that is not finite, a time that does not
// increase, or a step above gapFactor times the median step of the series splits the series
// into runs, and a sample whose window does not lie wholly in one run has no derivative (NaN):
// the first and last half-window of every run, and every sample of a run shorter than the
// window. The second derivative of order 1 is NaN everywhere.
class SavitzkyGolay {
public:
    static constexpr unsigned defaultWindow = 7;
    static constexpr unsigned minWindow = 3;
    static constexpr unsigned maxWindow = 51;
    static constexpr unsigned defaultOrder = 2;
    static constexpr unsigned minOrder = 1;
    static constexpr unsigned maxOrder = 5;
    static constexpr double gapFactor = 3.0;

    // Throws what check throws.
    explicit SavitzkyGolay(unsigned window = defaultWindow, unsigned order = defaultOrder);

    // Throws std::invalid_argument "SavitzkyGolay - Window out of range" unless the window is
    // odd and within minWindow to maxWindow, then "SavitzkyGolay - Order out of range" unless
    // the order is within minOrder to maxOrder and below the window.
    static void check(unsigned window, unsigned order);

    unsigned getWindow() const { return window; }
    unsigned getOrder() const { return order; }

    // Writes the derivatives of the values over the times (seconds) into first (per second)
    // and second (per second squared), one for every sample. Allocates nothing beyond the
    // outputs' growth; not to be called from two threads on one object. Throws
    // std::invalid_argument "SavitzkyGolay - Times and values differ in length".
    void derive(const std::vector<double>& times, const std::vector<double>& values,
                std::vector<double>& first, std::vector<double>& second);

private:
    // Fits the window centred on sample centre and writes its derivatives.
    void fit(const double* times, const double* values, unsigned centre, double& first,
             double& second);

    unsigned window;
    unsigned order;
    // The fit's work: the window's design matrix (column by column), its right-hand side and a
    // Householder vector, sized once.
    std::vector<double> matrix;
    std::vector<double> rhs;
    std::vector<double> reflector;
};
