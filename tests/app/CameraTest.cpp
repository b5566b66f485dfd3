// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "AlertCapture.h"
#include "FltkWait.h"
#include "app/Camera.h"
#include "imaging/Capture.h"
#include "imaging/Image.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Gives frames whose pixels count the queries; throws at the query numbered failAt (0: never).
class CountingCapture : public Capture {
public:
    CountingCapture(int& queries, bool& destroyed, int failAt = 0)
        : queries(queries), destroyed(destroyed), failAt(failAt) {}
    ~CountingCapture() override { destroyed = true; }
    int getWidth() const override { return 4; }
    int getHeight() const override { return 3; }
    Image queryFrame() override {
        ++queries;
        if (queries == failAt)
            throw std::runtime_error("CountingCapture::queryFrame - failed");
        return Image(cv::Mat(3, 4, CV_8UC1, cv::Scalar(queries)));
    }

private:
    int& queries;
    bool& destroyed;
    int failAt;
};

class CameraTest : public testing::Test {
protected:
    AlertCapture alerts;
    std::vector<int> taken; // the first pixel of every frame handed on
    int openings = 0;
    int queriesAtOpening = -1;
    int queries = 0;
    bool destroyed = false;
    Camera camera{[this] {
                      ++openings;
                      queriesAtOpening = queries;
                  },
                  [this](Image& frame) { taken.push_back(frame.get().at<uchar>(0, 0)); }};
};

TEST_F(CameraTest, TellsTheOpeningFirstThenHandsOnEveryFrameUntilClosed) {
    EXPECT_FALSE(camera.isOpen());
    camera.open(std::make_unique<CountingCapture>(queries, destroyed));
    EXPECT_TRUE(camera.isOpen());
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(queriesAtOpening, 0);
    runEventsFor(0.1);
    ASSERT_GE(taken.size(), 2u);
    // Every frame in the order taken (the pixels stop at 255).
    for (std::size_t k = 0; k < taken.size(); ++k)
        EXPECT_EQ(taken[k], std::min(static_cast<int>(k + 1), 255));
    camera.close();
    EXPECT_FALSE(camera.isOpen());
    EXPECT_TRUE(destroyed);
    const std::size_t frames = taken.size();
    runEventsFor(0.1);
    EXPECT_EQ(taken.size(), frames);
    EXPECT_TRUE(alerts.texts().empty());
}

// An error is reported once: no frame is taken after it, and the camera stays open until it is
// opened again, which takes frames again.
TEST_F(CameraTest, AnErrorIsReportedOnceAndStopsTheFramesUntilTheCameraIsOpenedAgain) {
    camera.open(std::make_unique<CountingCapture>(queries, destroyed, 3));
    runEventsFor(0.1);
    EXPECT_EQ(queries, 3);
    EXPECT_EQ(taken, (std::vector<int>{1, 2}));
    ASSERT_EQ(alerts.texts().size(), 1u);
    EXPECT_EQ(alerts.texts()[0], "CountingCapture::queryFrame - failed");
    EXPECT_TRUE(camera.isOpen());
    EXPECT_FALSE(destroyed);

    int again = 0;
    bool againDestroyed = false;
    camera.open(std::make_unique<CountingCapture>(again, againDestroyed));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(openings, 2);
    runEventsFor(0.1);
    EXPECT_GT(again, 0);
    EXPECT_EQ(alerts.texts().size(), 1u);
}

} // namespace
