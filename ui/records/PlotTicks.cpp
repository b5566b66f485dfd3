#include "ui/records/PlotTicks.h"

#include <algorithm>
#include <cmath>

namespace {

bool widen(double& low, double& high) {
    if (!std::isfinite(low) || !std::isfinite(high))
        return false;
    if (!(high > low)) {
        low -= 1;
        high += 1;
    }
    return true;
}

} // namespace

double PlotTicks::step(double low, double high, int most) {
    if (!widen(low, high))
        return 0;
    most = std::max(most, 2);
    const double rough = (high - low) / (most - 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        const double candidate = factor * power;
        // The count of multiples of the candidate that fall into the range.
        if (std::floor(high / candidate) - std::ceil(low / candidate) + 1 <= most)
            return candidate;
    }
    return 20 * power;
}

std::vector<double> PlotTicks::ticks(double low, double high, int most) {
    std::vector<double> result;
    if (!widen(low, high))
        return result;
    const double spacing = step(low, high, most);
    const long long first = static_cast<long long>(std::ceil(low / spacing));
    const long long last = static_cast<long long>(std::floor(high / spacing));
    for (long long k = first; k <= last; ++k)
        // A product, not a running sum, so that the error does not grow along the axis.
        result.push_back(k * spacing);
    return result;
}
