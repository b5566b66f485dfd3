#include "ManualTimer.h"
#include "TempDirectory.h"

#include "app/Playback.h"
#include "app/PlaybackDisplay.h"
#include "app/Project.h"
#include "process/FrameStep.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Frame n: flat grey of level 60 + 15 n, which JPEG keeps closely enough to be read back.
int numberOf(const Image& image) {
    if (!image.hasData())
        return -1;
    return static_cast<int>(std::lround((cv::mean(image.get())[0] - 60) / 15));
}

// A window that notes what playback told it, and runs the frame step as the window does.
class NotedDisplay : public PlaybackDisplay {
public:
    NotedDisplay(FrameStep& step, ManualTimer& timer) : step(step), timer(timer) {}
    void sourceReplaced() override { ++replaced; }
    void processFrame(bool shown) override {
        if (shown)
            step.process();
        else
            step.processUnseen();
        frames.push_back(numberOf(step.getImage()));
        seen.push_back(shown);
        at.push_back(timer.now());
        if (shown && playback)
            playback->redrawWindow(false);
    }
    void showPlayback(const std::string& text, long index, long count) override {
        status = text;
        position = index;
        length = count;
        statusAt.push_back(timer.now());
    }
    void redraw() override { ++redraws; }
    bool guard(const std::function<void()>& work) override {
        try {
            work();
            return true;
        } catch (const std::exception& error) {
            errors.push_back(error.what());
            return false;
        }
    }

    FrameStep& step;
    ManualTimer& timer;
    Playback* playback = nullptr;
    int replaced = 0;
    int redraws = 0;
    std::vector<int> frames;
    std::vector<bool> seen;
    std::vector<double> at;
    std::string status;
    // When each status was shown, on the frames' clock.
    std::vector<double> statusAt;
    long position = -2;
    long length = -2;
    std::vector<std::string> errors;
};

class PlaybackTest : public testing::Test {
protected:
    PlaybackTest() : step(project.getOutput(), project.getTracking()), display(step, frames) {
        playback.setTimer(redraws);
        display.playback = &playback;
    }

    std::string writeVideo(int count, double framesPerSecond) const {
        const std::string name = (directory.path() / "run.avi").string();
        cv::VideoWriter writer(name, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), framesPerSecond,
                               cv::Size(64, 48), true);
        for (int n = 0; n < count; ++n)
            writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(60 + 15 * n)));
        return name;
    }

    // Runs the frames' timer until playback stops, a hundredth of a second at a time.
    void playToTheEnd() {
        for (int turn = 0; turn < 1000 && playback.isPlaying(); ++turn) {
            frames.runIdle();
            frames.advance(0.01);
        }
    }

    TempDirectory directory{"odrel-playback"};
    Project project;
    FrameStep step;
    ManualTimer frames;
    ManualTimer redraws;
    NotedDisplay display;
    Playback playback{step, display, frames};
};

TEST_F(PlaybackTest, OpensPausedOnTheFirstFrameThenPlaysEveryFrameInOrderAtTheVideosPace) {
    playback.open(writeVideo(5, 25.0));
    EXPECT_EQ(display.replaced, 1);
    EXPECT_EQ(display.length, 5);
    // The first frame is shown and processed once, and playback waits for Space.
    EXPECT_EQ(display.frames, (std::vector<int>{0}));
    EXPECT_EQ(display.seen, (std::vector<bool>{true}));
    EXPECT_TRUE(playback.isPaused());
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(playback.getFrameIndex(), 0);
    EXPECT_EQ(display.position, 0);
    EXPECT_EQ(display.status, "frame 1 / 5 \xc2\xb7 0.000 s \xc2\xb7 paused \xc2\xb7 Space plays");
    // Nothing more is taken while paused.
    for (int turn = 0; turn < 10; ++turn) {
        frames.runIdle();
        frames.advance(0.01);
    }
    EXPECT_EQ(display.frames, (std::vector<int>{0}));
    playback.togglePause();
    EXPECT_TRUE(playback.isPlaying());
    playToTheEnd();
    EXPECT_EQ(display.frames, (std::vector<int>{0, 1, 2, 3, 4}));
    // The second frame is due when Space is pressed; the pace is kept from there.
    for (std::size_t k = 2; k < display.at.size(); ++k)
        EXPECT_GE(display.at[k] - display.at[k - 1], 0.04 - 1e-6) << "frame " << k;
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_TRUE(playback.isVideoOpen());
    EXPECT_EQ(numberOf(step.getImage()), 4);
    EXPECT_EQ(display.status, "frame 5 / 5 \xc2\xb7 0.160 s \xc2\xb7 end of the video");
    EXPECT_EQ(display.position, 4);
}

TEST_F(PlaybackTest, StepsSeeksAndSaysWhereItIs) {
    playback.open(writeVideo(5, 25.0));
    EXPECT_TRUE(playback.isPaused());
    playback.stepFrame();
    EXPECT_EQ(playback.getFrameIndex(), 1);
    EXPECT_EQ(numberOf(step.getImage()), 1);
    EXPECT_EQ(playback.getPlaybackStatus(), "frame 2 / 5 \xc2\xb7 0.040 s \xc2\xb7 paused");
    playback.seekFrame(3);
    EXPECT_EQ(numberOf(step.getImage()), 3);
    EXPECT_EQ(display.position, 3);
    EXPECT_THROW(playback.seekFrame(12), std::out_of_range);
    playback.seekFrame(4);
    EXPECT_EQ(playback.getPlaybackStatus(),
              "frame 5 / 5 \xc2\xb7 0.160 s \xc2\xb7 end of the video");
    // Play at the end starts the video again from its first frame.
    playback.togglePause();
    EXPECT_TRUE(playback.isPlaying());
    playToTheEnd();
    EXPECT_EQ(numberOf(step.getImage()), 4);
    playback.close();
    EXPECT_FALSE(playback.isVideoOpen());
    EXPECT_EQ(display.status, "");
    EXPECT_EQ(display.length, 0);
}

// Each step shows and processes the frame it reaches once, as a seek does, or does nothing
// where there is nowhere to go; all of them leave the video paused or at its end.
TEST_F(PlaybackTest, StepsBackAndGoesToTheFirstAndTheLastFrame) {
    playback.open(writeVideo(5, 25.0));
    const struct {
        void (Playback::*command)();
        long index;
        std::size_t processed;
        const char* state;
    } steps[] = {
        {&Playback::stepBack, 0, 0, "paused \xc2\xb7 Space plays"},
        {&Playback::goToStart, 0, 1, "paused"},
        {&Playback::stepBack, 0, 0, "paused"},
        {&Playback::goToEnd, 4, 1, "end of the video"},
        {&Playback::stepFrame, 4, 0, "end of the video"},
        {&Playback::goToEnd, 4, 1, "end of the video"},
        {&Playback::stepBack, 3, 1, "paused"},
        {&Playback::stepBack, 2, 1, "paused"},
        {&Playback::stepFrame, 3, 1, "paused"},
        {&Playback::goToStart, 0, 1, "paused"},
    };
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        const std::size_t before = display.frames.size();
        (playback.*steps[k].command)();
        const long index = steps[k].index;
        char expected[96];
        std::snprintf(expected, sizeof expected, "frame %ld / 5 \xc2\xb7 0.%03ld s \xc2\xb7 %s",
                      index + 1, index * 40, steps[k].state);
        EXPECT_EQ(display.frames.size() - before, steps[k].processed) << "step " << k;
        EXPECT_EQ(playback.getFrameIndex(), index) << "step " << k;
        EXPECT_EQ(numberOf(step.getImage()), index) << "step " << k;
        EXPECT_EQ(display.position, index) << "step " << k;
        EXPECT_EQ(display.status, expected) << "step " << k;
        EXPECT_FALSE(playback.isPlaying()) << "step " << k;
    }
}

TEST_F(PlaybackTest, SteppingBackOrGoingToTheEndPausesAPlayingVideo) {
    playback.open(writeVideo(5, 25.0));
    playback.togglePause();
    for (int turn = 0; turn < 1000 && playback.getFrameIndex() < 2; ++turn) {
        frames.runIdle();
        frames.advance(0.01);
    }
    ASSERT_EQ(playback.getFrameIndex(), 2);
    playback.stepBack();
    EXPECT_TRUE(playback.isPaused());
    EXPECT_EQ(numberOf(step.getImage()), 1);
    EXPECT_EQ(display.status, "frame 2 / 5 \xc2\xb7 0.040 s \xc2\xb7 paused");
    // Nothing more is taken: the frame timer was cancelled.
    const std::size_t taken = display.frames.size();
    for (int turn = 0; turn < 10; ++turn) {
        frames.runIdle();
        frames.advance(0.05);
    }
    EXPECT_EQ(display.frames.size(), taken);
    playback.togglePause();
    ASSERT_TRUE(playback.isPlaying());
    playback.goToEnd();
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(numberOf(step.getImage()), 4);
    EXPECT_EQ(display.status, "frame 5 / 5 \xc2\xb7 0.160 s \xc2\xb7 end of the video");
}

TEST_F(PlaybackTest, AOneFrameVideoOpensAtItsEndWhereEveryStepStays) {
    playback.open(writeVideo(1, 25.0));
    const std::string end = "frame 1 / 1 \xc2\xb7 0.000 s \xc2\xb7 end of the video";
    EXPECT_EQ(display.status, end);
    EXPECT_FALSE(playback.isPlaying());
    for (void (Playback::*command)() :
         {&Playback::stepBack, &Playback::goToStart, &Playback::goToEnd, &Playback::stepFrame}) {
        (playback.*command)();
        EXPECT_EQ(playback.getFrameIndex(), 0);
        EXPECT_EQ(display.status, end);
    }
    EXPECT_TRUE(display.errors.empty());
}

// While playing, the status and the slider follow the frames at most playingStatusesPerSecond
// times a second, each time with the frame of that moment; pausing, stepping, seeking and the
// end show the frame where playback stopped at once.
TEST_F(PlaybackTest, WhilePlayingTheStatusIsShownAtMostTenTimesASecondAndExactlyWhereItStops) {
    playback.open(writeVideo(60, 25.0));
    const double interval = 1 / Playback::playingStatusesPerSecond;
    const auto expected = [](long index, const char* state) {
        char text[96];
        std::snprintf(text, sizeof text, "frame %ld / 60 \xc2\xb7 %ld.%03ld s \xc2\xb7 %s",
                      index + 1, index * 40 / 1000, index * 40 % 1000, state);
        return std::string(text);
    };
    const struct {
        const char* name;
        void (*stop)(Playback&);
        const char* state;
    } stops[] = {
        {"pause", [](Playback& p) { p.pausePlayback(); }, "paused"},
        {"step", [](Playback& p) { p.stepFrame(); }, "paused"},
        {"seek", [](Playback& p) { p.seekFrame(p.getFrameIndex() - 5); }, "paused"},
        {"end", nullptr, "end of the video"},
    };
    for (const auto& stop : stops) {
        playback.resumePlayback();
        ASSERT_TRUE(playback.isPlaying()) << stop.name;
        const std::size_t first = display.statusAt.size();
        const std::size_t taken = display.frames.size();
        // Twelve frames, or to the end; both clocks move together, as the program's one timer
        // does.
        for (int turn = 0; turn < 1000 && playback.isPlaying() &&
                           (!stop.stop || display.frames.size() < taken + 12);
             ++turn) {
            frames.runIdle();
            frames.advance(0.01);
            redraws.advance(0.01);
        }
        const std::vector<double> at(display.statusAt.begin() + first, display.statusAt.end());
        // The statuses shown while playing: the one at the start, then one a frame after each
        // interval, never two within one.
        ASSERT_GE(at.size(), 3u) << stop.name;
        for (std::size_t k = 1; k + 1 < at.size(); ++k) {
            EXPECT_GE(at[k] - at[k - 1], interval - 1e-9) << stop.name << " status " << k;
            EXPECT_LE(at[k] - at[k - 1], interval + 0.04 + 1e-9) << stop.name << " status " << k;
        }
        if (stop.stop)
            stop.stop(playback);
        EXPECT_FALSE(playback.isPlaying()) << stop.name;
        const long index = playback.getFrameIndex();
        EXPECT_EQ(display.status, expected(index, stop.state)) << stop.name;
        EXPECT_EQ(display.position, index) << stop.name;
    }
    EXPECT_EQ(playback.getFrameIndex(), 59);
}

// As fast as possible, frames that come before the window may be drawn again are processed
// unseen; the last one is processed again to be shown where playback ends.
TEST_F(PlaybackTest, AsFastAsPossibleFramesBetweenRedrawsGoUnseen) {
    playback.setAsFastAsPossible(true);
    playback.open(writeVideo(6, 25.0));
    playback.togglePause();
    // Back to back: every frame is taken when the timer is idle, none waits for the pace.
    for (int turn = 0; turn < 100 && playback.isPlaying(); ++turn)
        ASSERT_TRUE(frames.runIdle());
    EXPECT_FALSE(playback.isPlaying());
    // The redraw clock stands still: the first frame is shown paused, the first one played may
    // be drawn, then only the last again.
    EXPECT_EQ(display.frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 5}));
    EXPECT_EQ(display.seen, (std::vector<bool>{true, true, false, false, false, false, true}));
    EXPECT_FALSE(step.wasUnseen());
    EXPECT_EQ(display.at.front(), display.at.back());
    EXPECT_TRUE(playback.isAsFastAsPossible());
}

TEST_F(PlaybackTest, AFileThatCannotBePlayedLeavesTheSourceAsItWas) {
    EXPECT_THROW(playback.open((directory.path() / "none.avi").string()), std::exception);
    EXPECT_EQ(display.replaced, 0);
    EXPECT_FALSE(playback.isVideoOpen());
    EXPECT_EQ(playback.getFrameIndex(), -1);
    EXPECT_EQ(playback.getFrameCount(), 0);
}

} // namespace
