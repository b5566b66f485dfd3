#include "process/records/SavitzkyGolay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

SavitzkyGolay::SavitzkyGolay(unsigned window, unsigned order) : window(window), order(order) {
    check(window, order);
    matrix.resize(static_cast<std::size_t>(window) * (order + 1));
    rhs.resize(window);
    reflector.resize(window);
}

void SavitzkyGolay::check(unsigned window, unsigned order) {
    if (window < minWindow || window > maxWindow || window % 2 == 0)
        throw std::invalid_argument("SavitzkyGolay - Window out of range");
    if (order < minOrder || order > maxOrder || order >= window)
        throw std::invalid_argument("SavitzkyGolay - Order out of range");
}

void SavitzkyGolay::derive(const std::vector<double>& times, const std::vector<double>& values,
                           std::vector<double>& first, std::vector<double>& second) {
    if (times.size() != values.size())
        throw std::invalid_argument("SavitzkyGolay - Times and values differ in length");
    const std::size_t count = times.size();
    // The median step is found in second's storage, which is written over afterwards.
    second.clear();
    second.reserve(count);
    for (std::size_t k = 1; k < count; ++k) {
        const double step = times[k] - times[k - 1];
        if (std::isfinite(step) && step > 0)
            second.push_back(step);
    }
    double limit = notANumber;
    if (!second.empty()) {
        const auto middle = second.begin() + static_cast<std::ptrdiff_t>(second.size() / 2);
        std::nth_element(second.begin(), middle, second.end());
        limit = gapFactor * *middle;
    }
    first.assign(count, notANumber);
    second.assign(count, notANumber);

    // Whether samples k - 1 and k belong to one run.
    const auto joined = [&](std::size_t k) {
        const double step = times[k] - times[k - 1];
        return std::isfinite(values[k - 1]) && std::isfinite(values[k]) && step > 0 &&
               step <= limit;
    };
    const std::size_t half = window / 2;
    std::size_t begin = 0;
    while (begin < count) {
        std::size_t end = begin + 1;
        while (end < count && joined(end))
            ++end;
        // A run [begin, end) that holds a whole window gives the samples whose window it holds.
        if (end - begin >= window)
            for (std::size_t centre = begin + half; centre + half < end; ++centre)
                fit(times.data() + centre - half, values.data() + centre - half,
                    static_cast<unsigned>(half), first[centre], second[centre]);
        begin = end;
    }
}

void SavitzkyGolay::fit(const double* times, const double* values, unsigned centre, double& first,
                        double& second) {
    const unsigned rows = window;
    const unsigned columns = order + 1;
    // The polynomial is fitted in (t - t_centre) / scale with the scale the window's farther
    // reach, so that the powers stay within ±1 and the matrix well conditioned at any time
    // unit and step.
    const double origin = times[centre];
    const double scale = std::max(origin - times[0], times[rows - 1] - origin);
    for (unsigned r = 0; r < rows; ++r) {
        const double tau = (times[r] - origin) / scale;
        double power = 1.0;
        for (unsigned c = 0; c < columns; ++c) {
            matrix[c * rows + r] = power;
            power *= tau;
        }
        rhs[r] = values[r];
    }
    // Householder QR: every column in turn is reflected onto the diagonal, and the right-hand
    // side with it; the least-squares coefficients then follow from the triangle.
    for (unsigned c = 0; c < columns; ++c) {
        double* column = &matrix[c * rows];
        double norm = 0.0;
        for (unsigned r = c; r < rows; ++r)
            norm += column[r] * column[r];
        norm = std::sqrt(norm);
        if (norm == 0.0)
            continue;
        const double alpha = column[c] > 0 ? -norm : norm;
        double length = 0.0;
        for (unsigned r = c; r < rows; ++r) {
            reflector[r] = column[r] - (r == c ? alpha : 0.0);
            length += reflector[r] * reflector[r];
        }
        const auto reflect = [&](double* target) {
            double dot = 0.0;
            for (unsigned r = c; r < rows; ++r)
                dot += reflector[r] * target[r];
            const double factor = 2.0 * dot / length;
            for (unsigned r = c; r < rows; ++r)
                target[r] -= factor * reflector[r];
        };
        for (unsigned other = c; other < columns; ++other)
            reflect(&matrix[other * rows]);
        reflect(rhs.data());
    }
    // Back substitution, writing the coefficients over the right-hand side.
    for (unsigned c = columns; c-- > 0;) {
        double sum = rhs[c];
        for (unsigned other = c + 1; other < columns; ++other)
            sum -= matrix[other * rows + c] * rhs[other];
        rhs[c] = sum / matrix[c * rows + c];
    }
    first = rhs[1] / scale;
    if (order >= 2)
        second = 2.0 * rhs[2] / (scale * scale);
}
