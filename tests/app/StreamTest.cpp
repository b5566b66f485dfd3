// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "AlertCapture.h"
#include "FltkWait.h"
#include "app/Stream.h"
#include "imaging/Capture.h"
#include "imaging/Image.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Gives frames whose pixels count the queries; after `frames` frames it throws as a stream that
// ended does.
class EndingCapture : public Capture {
public:
    EndingCapture(int frames, bool& destroyed) : frames(frames), destroyed(destroyed) {}
    ~EndingCapture() override { destroyed = true; }
    int getWidth() const override { return 4; }
    int getHeight() const override { return 3; }
    Image queryFrame() override {
        if (++queries > frames)
            throw std::runtime_error("EndingCapture - ended");
        return Image(cv::Mat(3, 4, CV_8UC1, cv::Scalar(queries)));
    }

private:
    int frames;
    int queries = 0;
    bool& destroyed;
};

class StreamTest : public testing::Test {
protected:
    AlertCapture alerts;
    std::vector<int> taken;
    std::vector<std::string> ends;
    int openings = 0;
    int failAt = 0; // the frame whose handling throws; 0: none
    bool destroyed = false;
    Stream stream{[this] { ++openings; },
                  [this](Image& frame) {
                      taken.push_back(frame.get().at<uchar>(0, 0));
                      if (static_cast<int>(taken.size()) == failAt)
                          throw std::runtime_error("handling failed");
                  },
                  [this](const std::string& why) { ends.push_back(why); }};
};

// The source's end is told once, not reported as an error; the stream closes and lets its
// source go, and no frame comes after it.
TEST_F(StreamTest, HandsOnEveryFrameThenTellsTheEndOnceAndCloses) {
    stream.open(std::make_unique<EndingCapture>(5, destroyed));
    EXPECT_TRUE(stream.isOpen());
    EXPECT_EQ(openings, 1);
    runEventsFor(0.1);
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ends, (std::vector<std::string>{"EndingCapture - ended"}));
    EXPECT_FALSE(stream.isOpen());
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(alerts.texts().empty());

    bool againDestroyed = false;
    stream.open(std::make_unique<EndingCapture>(2, againDestroyed));
    runEventsFor(0.1);
    EXPECT_EQ(taken.size(), 7u);
    EXPECT_EQ(ends.size(), 2u);
}

// An error in handling a frame is the program's: reported once, and the frames stop, as the
// camera's do; it is no end of the stream.
TEST_F(StreamTest, AnErrorInHandlingAFrameIsReportedAndStopsTheFrames) {
    failAt = 2;
    stream.open(std::make_unique<EndingCapture>(100, destroyed));
    runEventsFor(0.1);
    EXPECT_EQ(taken, (std::vector<int>{1, 2}));
    ASSERT_EQ(alerts.texts().size(), 1u);
    EXPECT_EQ(alerts.texts()[0], "handling failed");
    EXPECT_TRUE(ends.empty());
    stream.close();
    EXPECT_TRUE(destroyed);
}

} // namespace
