#include "imaging/Image.h"
#include "process/filters/Dilate.h"
#include "process/filters/Erode.h"
#include "process/filters/Preparation.h"
#include "process/filters/Threshold.h"

#include "PictureTesting.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <ostream>
#include <string>

namespace {

using picture_testing::maxDifference;
using picture_testing::syntheticFrame;

constexpr int bandThreads = 4;

// One slot's choice: the filter's name and its number (threshold level or iterations).
struct Choice {
    const char* name;
    double value;
};

struct ChainCase {
    std::string label;
    Choice slots[Preparation::slots];
    int width;
    int height;
    int channels;
    cv::Rect region;
    int channel;
    // Whether the filters run in one pass of bands (the frame's pixels are swapped for the
    // result's) or one after the other in place.
    bool inOnePass;
};

std::ostream& operator<<(std::ostream& out, const ChainCase& c) {
    return out << c.label << " on " << c.width << "x" << c.height << "x" << c.channels;
}

const Choice none{"No Filter", 0};
const Choice threshold48{"Threshold", 48};
const Choice erode1{"Erode", 1};

const ChainCase cases[] = {
    {"the default", {threshold48, erode1, none}, 1920, 1080, 3, {}, 0, true},
    {"the default, odd size", {threshold48, erode1, none}, 2001, 1123, 1, {}, 0, true},
    {"the default, four channels", {threshold48, erode1, none}, 1931, 1097, 4, {}, 0, true},
    {"three neighbourhoods",
     {{"Erode", 3}, {"Dilate", 2}, {"Erode", 12}},
     1921,
     1081,
     3,
     {},
     0,
     true},
    {"one neighbourhood last", {none, none, {"Dilate", 7}}, 1920, 1080, 3, {}, 0, true},
    {"a threshold alone", {{"Threshold", 128}, none, none}, 1920, 1080, 3, {}, 0, true},
    {"a threshold between",
     {erode1, {"Threshold", 200}, {"Dilate", 1}},
     3840,
     2160,
     3,
     {},
     0,
     true},
    {"reaches beyond half a band",
     {{"Erode", 100}, {"Dilate", 100}, none},
     1920,
     1080,
     1,
     {},
     0,
     false},
    {"nothing to do", {none, none, none}, 1920, 1080, 3, {}, 0, false},
    {"an unbounded filter", {threshold48, {"Canny", 0}, erode1}, 1920, 1080, 3, {}, 0, false},
    {"a small frame", {threshold48, erode1, none}, 1280, 720, 3, {}, 0, false},
    {"a region", {threshold48, erode1, none}, 1944, 1101, 3, {7, 5, 1925, 1087}, 0, false},
    {"a channel", {threshold48, erode1, none}, 1931, 1097, 3, {}, 2, false},
};

class BandedChainTest : public testing::TestWithParam<ChainCase> {
protected:
    void SetUp() override { threads = cv::getNumThreads(); }
    void TearDown() override { cv::setNumThreads(threads); }

    static void choose(Preparation& preparation) {
        for (int slot = 0; slot < Preparation::slots; ++slot) {
            const Choice& choice = GetParam().slots[slot];
            ASSERT_TRUE(preparation.selectFilter(slot, choice.name));
            Filter& filter = preparation.getFilter(slot);
            if (auto* threshold = dynamic_cast<Threshold*>(&filter))
                threshold->setThreshold(choice.value);
            else if (auto* erode = dynamic_cast<Erode*>(&filter))
                erode->setIterations(static_cast<unsigned>(choice.value));
            else if (auto* dilate = dynamic_cast<Dilate*>(&filter))
                dilate->setIterations(static_cast<unsigned>(choice.value));
        }
    }

    static Image frame(std::uint64_t seed) {
        const ChainCase& c = GetParam();
        Image image = syntheticFrame(c.width, c.height, c.channels, seed);
        if (!c.region.empty())
            image.setROI(c.region);
        image.setCOI(c.channel);
        image.setTime(
            boost::posix_time::ptime(boost::gregorian::date(2026, 1, 2),
                                     boost::posix_time::seconds(static_cast<long>(seed))));
        return image;
    }

    int threads = 0;
};

} // namespace

// The same preparation works on three frames with one thread, then on the same frames with
// several: every pixel comes out the same, also when the bands' buffers and the swapped result
// hold the previous frame's pixels; the frame keeps its time, region and channel of interest.
TEST_P(BandedChainTest, GivesTheSequentialPixels) {
    Preparation preparation;
    choose(preparation);
    constexpr int frames = 3;
    std::array<Image, frames> sequential;
    cv::setNumThreads(1);
    for (int t = 0; t < frames; ++t) {
        frame(t + 1).swap(sequential[t]);
        preparation.process(sequential[t]);
    }
    cv::setNumThreads(bandThreads);
    for (int t = 0; t < frames; ++t) {
        Image banded = frame(t + 1);
        const uchar* before = banded.get().data;
        preparation.process(banded);
        EXPECT_EQ(banded.get().data != before, GetParam().inOnePass) << "frame " << t;
        EXPECT_EQ(banded.getTime(), sequential[t].getTime());
        EXPECT_EQ(banded.getROI(), sequential[t].getROI());
        EXPECT_EQ(banded.getCOI(), sequential[t].getCOI());
        ASSERT_EQ(banded.get().size(), sequential[t].get().size());
        EXPECT_EQ(maxDifference(banded.get(), sequential[t].get()), 0.0) << "frame " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, BandedChainTest, testing::ValuesIn(cases));

// A frame whose pixels another matrix shares is filtered where it lies, one filter after the
// other, so that the other matrix sees the prepared pixels as before.
TEST(BandedChainSharedTest, FiltersASharedFrameInPlace) {
    const int threads = cv::getNumThreads();
    Preparation preparation;
    Image sequential = syntheticFrame(1920, 1080, 3);
    cv::setNumThreads(1);
    preparation.process(sequential);
    cv::setNumThreads(bandThreads);
    Image banded = syntheticFrame(1920, 1080, 3);
    const cv::Mat other = banded.get();
    preparation.process(banded);
    cv::setNumThreads(threads);
    EXPECT_EQ(banded.get().data, other.data);
    EXPECT_EQ(maxDifference(other, sequential.get()), 0.0);
}
