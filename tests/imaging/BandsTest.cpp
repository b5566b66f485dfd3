/*
 * Checks how Bands splits a picture's rows into bands and runs them on several threads. Count
 * picks the number of bands from the picture size and OpenCV's thread count, rowsOf gives the rows
 * of one band, and run calls a function for each band.
 */
#include "imaging/Bands.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

#include <atomic>
#include <vector>

namespace {

class BandsTest : public testing::Test {
protected:
    // The thread count is a setting of the whole process, so each test saves it and puts it back
    // for the tests that follow.
    void SetUp() override { threads = cv::getNumThreads(); }
    void TearDown() override { cv::setNumThreads(threads); }

    int threads = 0;
};

} // namespace

TEST_F(BandsTest, SplitsLargePicturesIntoOneBandPerLibraryThread) {
    cv::setNumThreads(4);
    EXPECT_EQ(Bands::count(cv::Size(1920, 1080)), 4);
    EXPECT_EQ(Bands::count(cv::Size(3840, 2160)), 4);
    // One column short of 1920 x 1080 is too small to be split.
    EXPECT_EQ(Bands::count(cv::Size(1919, 1080)), 1);
    EXPECT_EQ(Bands::count(cv::Size(1280, 720)), 1);
    // Never more bands than rows.
    EXPECT_EQ(Bands::count(cv::Size(1920 * 1080, 1)), 1);
    EXPECT_EQ(Bands::count(cv::Size(1920 * 540, 2)), 2);
    cv::setNumThreads(1);
    EXPECT_EQ(Bands::count(cv::Size(3840, 2160)), 1);
}

TEST_F(BandsTest, BandsCoverEveryRowOnceInOrder) {
    struct Split {
        int rows;
        int bands;
    };
    for (const Split split : {Split{1080, 4}, Split{1081, 4}, Split{1123, 3}, Split{7, 7},
                              Split{2160, 15}, Split{5, 1}}) {
        int next = 0;
        for (int band = 0; band < split.bands; ++band) {
            const cv::Range rows = Bands::rowsOf(band, split.bands, split.rows);
            EXPECT_EQ(rows.start, next) << split.rows << " rows, band " << band;
            // Band sizes differ by at most one row: 1081 rows in 4 bands give 270 or 271 each.
            EXPECT_GE(rows.size(), split.rows / split.bands);
            EXPECT_LE(rows.size(), split.rows / split.bands + 1);
            next = rows.end;
        }
        EXPECT_EQ(next, split.rows);
    }
}

TEST_F(BandsTest, RunsEveryBandOnceAndReturnsWhenAllAreDone) {
    cv::setNumThreads(4);
    // The counters are atomic because bands may run at the same time; a row visited twice would
    // count 2.
    std::vector<std::atomic<int>> visits(1081);
    Bands::run(1081, 4, [&visits](cv::Range rows) {
        for (int row = rows.start; row < rows.end; ++row)
            ++visits[static_cast<std::size_t>(row)];
    });
    for (std::size_t row = 0; row < visits.size(); ++row)
        EXPECT_EQ(visits[row].load(), 1) << "row " << row;
    int calls = 0;
    Bands::run(10, 1, [&calls](cv::Range rows) {
        ++calls;
        EXPECT_EQ(rows, cv::Range(0, 10));
    });
    EXPECT_EQ(calls, 1);
}
