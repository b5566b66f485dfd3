#include "imaging/Bands.h"
#include "imaging/Image.h"
#include "process/filters/Canny.h"
#include "process/filters/Denoise.h"
#include "process/filters/Dilate.h"
#include "process/filters/DoNothing.h"
#include "process/filters/Erode.h"
#include "process/filters/Threshold.h"

#include "PictureTesting.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

using picture_testing::maxDifference;
using picture_testing::syntheticFrame;

constexpr int bandThreads = 4;

struct FilterCase {
    std::string label;
    std::function<std::unique_ptr<Filter>()> make;
};

// A frame of width x height (the whole picture), filtered on the region of interest (empty:
// the whole picture) and on the channel of interest.
struct Shape {
    int width;
    int height;
    int channels;
    cv::Rect region;
    int channel;
};

struct BandCase {
    FilterCase filter;
    Shape shape;
};

std::ostream& operator<<(std::ostream& out, const BandCase& c) {
    return out << c.filter.label << " on " << c.shape.width << "x" << c.shape.height << "x"
               << c.shape.channels << " region " << c.shape.region << " channel "
               << c.shape.channel;
}

template <class Kind, class... Settings> FilterCase filterCase(std::string label, Settings... s) {
    return {std::move(label), [s...] { return std::make_unique<Kind>(s...); }};
}

const FilterCase filters[] = {
    filterCase<Threshold>("Threshold 48 To Zero", 48.0, cv::THRESH_TOZERO),
    filterCase<Threshold>("Threshold 128 Binary", 128.0, cv::THRESH_BINARY),
    filterCase<Threshold>("Threshold 200 Binary Inverse", 200.0, cv::THRESH_BINARY_INV),
    filterCase<Threshold>("Threshold 90 Truncate", 90.0, cv::THRESH_TRUNC),
    filterCase<Threshold>("Threshold 140 To Zero Inverse", 140.0, cv::THRESH_TOZERO_INV),
    filterCase<Erode>("Erode 0", 0u),
    filterCase<Erode>("Erode 1", 1u),
    filterCase<Erode>("Erode 3", 3u),
    filterCase<Erode>("Erode 12", 12u),
    filterCase<Dilate>("Dilate 1", 1u),
    filterCase<Dilate>("Dilate 2", 2u),
    filterCase<Dilate>("Dilate 7", 7u),
    filterCase<Canny>("Canny 0 50 Sobel 3x3", 0.0, 50.0, 3),
    filterCase<Canny>("Canny 20 90 Sobel 5x5", 20.0, 90.0, 5),
    filterCase<Canny>("Canny 400 1500 Sobel 7x7", 400.0, 1500.0, 7),
    filterCase<Denoise>("Low-Pass"),
    filterCase<DoNothing>("No Filter"),
};

// Around the smallest frame worked on in bands, odd sizes among them; regions whose
// surroundings the neighbourhood filters read, with and without a channel of interest.
const Shape shapes[] = {
    {1920, 1080, 3, cv::Rect(), 0},
    {1919, 1080, 3, cv::Rect(), 0},
    {2001, 1123, 3, cv::Rect(), 0},
    {1921, 1081, 1, cv::Rect(), 0},
    {1931, 1097, 4, cv::Rect(), 2},
    {1944, 1101, 3, cv::Rect(7, 5, 1925, 1087), 0},
    {1944, 1101, 3, cv::Rect(11, 3, 1929, 1091), 3},
};

std::vector<BandCase> allCases() {
    std::vector<BandCase> cases;
    for (const FilterCase& filter : filters)
        for (const Shape& shape : shapes)
            cases.push_back({filter, shape});
    return cases;
}

class FilterBands : public testing::TestWithParam<BandCase> {
protected:
    void SetUp() override { threads = cv::getNumThreads(); }
    void TearDown() override { cv::setNumThreads(threads); }

    Image frame() const {
        const Shape& shape = GetParam().shape;
        Image image = syntheticFrame(shape.width, shape.height, shape.channels);
        if (!shape.region.empty())
            image.setROI(shape.region);
        image.setCOI(shape.channel);
        return image;
    }

    int threads = 0;
};

} // namespace

// The same filter object filters a frame on one thread, then two frames on several: every
// pixel of the picture, inside the region and around it, comes out the same, also when the
// bands' kept buffers hold the previous frame's rows.
TEST_P(FilterBands, GiveTheSequentialPixels) {
    const Image original = frame();
    std::unique_ptr<Filter> filter = GetParam().filter.make();

    cv::setNumThreads(1);
    Image sequential(original);
    filter->apply(sequential);

    cv::setNumThreads(bandThreads);
    const cv::Size region = original.getROI().size();
    const bool large = static_cast<long long>(region.area()) >= Bands::minimumPixels;
    EXPECT_EQ(Bands::count(region), large ? bandThreads : 1);
    for (int run = 0; run < 2; ++run) {
        Image banded(original);
        filter->apply(banded);
        ASSERT_EQ(banded.getROI(), sequential.getROI());
        ASSERT_EQ(banded.getCOI(), sequential.getCOI());
        EXPECT_EQ(maxDifference(banded.get(), sequential.get()), 0.0) << "run " << run;
    }
}

INSTANTIATE_TEST_SUITE_P(FilterBandsTest, FilterBands, testing::ValuesIn(allCases()));
