#include "process/tracking/Tracking.h"

#include "MessageCapture.h"
#include "MovingTexture.h"
#include "process/filters/Preparation.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A double as its bits, so that a comparison tells every difference (and NaN equals NaN).
std::uint64_t bits(double value) {
    std::uint64_t b = 0;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// What one frame gave for one point: its position, its state and its quality, as bits.
std::vector<std::uint64_t> pointState(const Tracking& tracking, const FollowedPoint& point) {
    Tracking::Quality q;
    EXPECT_TRUE(tracking.getQuality(point.number, q));
    return {point.number,
            bits(point.position.getX()),
            bits(point.position.getY()),
            point.lost,
            bits(point.match),
            q.found,
            q.searched,
            bits(q.match),
            q.keyFrame,
            q.renewed,
            q.lost};
}

struct ThreadsCase {
    const char* name;
    int columns;
    int rows;
    bool filters;
};

std::ostream& operator<<(std::ostream& out, const ThreadsCase& c) {
    return out << c.name;
}

// Frames of 640 x 480 of a moving seeded texture; in frames coverFrom to coverTo a flat grey
// band covers the frame's left part, so that the points there are lost and, once it is gone,
// searched for and found again.
class TrackingThreads : public testing::TestWithParam<ThreadsCase> {
protected:
    TrackingThreads()
        : previousThreads(cv::getNumThreads()),
          moving(MovingTexture::texture(640 + 2 * margin, 480 + 2 * margin, 41), cv::Size(640, 480),
                 margin) {}
    ~TrackingThreads() override { cv::setNumThreads(previousThreads); }

    Image frame(int k) const {
        Image picture = moving.frame(cv::Point2d(0.6, -0.3) * k);
        if (k >= coverFrom && k <= coverTo)
            picture.view()(cv::Rect(0, 0, 200, 480)).setTo(cv::Scalar::all(128));
        return picture;
    }

    // Every frame's state of every point, and the messages, on the given number of threads.
    std::vector<std::vector<std::uint64_t>> run(const ThreadsCase& c, int threads,
                                                std::vector<std::string>& messages) {
        cv::setNumThreads(threads);
        MessageCapture log;
        Tracking tracking;
        if (!c.filters) {
            Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
            for (int slot = 0; slot < Preparation::slots; ++slot)
                EXPECT_TRUE(preparation.selectFilter(slot, "No Filter"));
        }
        Image first = frame(0);
        tracking.process(first);
        for (int row = 0; row < c.rows; ++row)
            for (int column = 0; column < c.columns; ++column) {
                const Point2D at(50.3 + 540.0 * column / (c.columns - 1),
                                 60.6 + 360.0 * row / (c.rows - 1));
                if (row == 0 && column == 0)
                    tracking.setPoint(at);
                else
                    tracking.addPoint(at);
            }
        std::vector<std::vector<std::uint64_t>> states;
        std::vector<FollowedPoint> points;
        for (int k = 0; k < frameCount; ++k) {
            Image picture = frame(k);
            tracking.process(picture);
            tracking.getPoints(points);
            EXPECT_EQ(points.size(), static_cast<std::size_t>(c.columns * c.rows));
            std::vector<std::uint64_t> state;
            for (const FollowedPoint& p : points) {
                const std::vector<std::uint64_t> one = pointState(tracking, p);
                state.insert(state.end(), one.begin(), one.end());
            }
            states.push_back(state);
        }
        messages = log.messages();
        return states;
    }

    static constexpr int margin = 40;
    static constexpr int frameCount = 24;
    static constexpr int coverFrom = 8;
    static constexpr int coverTo = 11;
    int previousThreads;
    MovingTexture moving;
};

// The points worked on side by side give the points, qualities and messages of one thread, to
// the bit, in every frame: through the cover that loses some of them and the search that finds
// them again.
TEST_P(TrackingThreads, SeveralThreadsGiveTheOneThreadsPointsToTheBit) {
    const ThreadsCase& c = GetParam();
    std::vector<std::string> oneMessages;
    const auto one = run(c, 1, oneMessages);
    std::size_t lost = 0;
    std::size_t foundAgain = 0;
    for (const std::string& m : oneMessages) {
        lost += m.find(" was lost") != std::string::npos;
        foundAgain += m.find(" was found again") != std::string::npos;
    }
    // The cover loses points and the search finds them again, so both parts are compared.
    EXPECT_GT(lost, 0u);
    EXPECT_GT(foundAgain, 0u);
    for (const int threads : {2, 4}) {
        std::vector<std::string> messages;
        const auto several = run(c, threads, messages);
        ASSERT_EQ(several.size(), one.size());
        for (std::size_t k = 0; k < one.size(); ++k)
            EXPECT_EQ(several[k], one[k]) << threads << " threads, frame " << k;
        EXPECT_EQ(messages, oneMessages) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Points, TrackingThreads,
                         testing::Values(ThreadsCase{"EightFiltered", 4, 2, true},
                                         ThreadsCase{"ThirtyTwoNoFilter", 8, 4, false}),
                         [](const testing::TestParamInfo<ThreadsCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
