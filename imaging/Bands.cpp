/*
 * Chooses how many bands to split a picture into and where their rows begin and end.
 */
#include "imaging/Bands.h"

#include <algorithm>

int Bands::count(cv::Size size) {
    if (static_cast<long long>(size.width) * size.height < minimumPixels)
        return 1;
    return std::clamp(cv::getNumThreads(), 1, std::max(1, size.height));
}

cv::Range Bands::rowsOf(int index, int bands, int rows) {
    const auto edge = [bands, rows](int band) {
        // Neighbouring bands share an edge: 10 rows in 3 bands split at 0, 3, 6 and 10.
        return static_cast<int>(static_cast<long long>(rows) * band / bands);
    };
    return cv::Range(edge(index), edge(index + 1));
}
