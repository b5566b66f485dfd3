// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "FltkWait.h"
#include "ManualTimer.h"
#include "MenuCommand.h"
#include "PictureTesting.h"
#include "WidgetTesting.h"
#include "app/Application.h"
#include "geometry/Point2D.h"
#include "geometry/WorldFrame.h"
#include "imaging/Capture.h"
#include "process/MovablePoints.h"
#include "process/MovingTexture.h"
#include "process/PointSource.h"
#include "process/filters/Preparation.h"
#include "process/records/Record.h"
#include "process/records/Recording.h"
#include "process/records/RecordsCsv.h"
#include "ui/ErrorReport.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordsPlot.h"
#include "ui/records/RecordsTable.h"
#include "ui/records/RecordsWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Hor_Slider.H>
#include <FL/Fl_Input.H>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

char programName[] = "odrel";
char* arguments[] = {programName, nullptr};

std::vector<std::string> alerts;
void recordAlert(const std::string& text) {
    alerts.push_back(text);
}

std::vector<int> answers;
int answerQuestion(const std::string&, const char*, const char*, const char*) {
    if (answers.empty())
        return 0;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

// What the next file chooser showed, and the answer it gives: a name typed with a pattern
// selected.
struct ChooserSeen {
    int patterns; // how many of the chooser's patterns to note
    std::string title;
    std::string filter;
};

bool holdsFileInput(Fl_Group& group) {
    for (int i = 0; i < group.children(); ++i) {
        if (dynamic_cast<Fl_File_Input*>(group.child(i)))
            return true;
        if (Fl_Group* inner = group.child(i)->as_group())
            if (holdsFileInput(*inner))
                return true;
    }
    return false;
}

// The chooser's answer, looked for every 0.05 s, up to 10 s, until the chooser is shown: on a
// loaded machine it may come later than the first look.
std::function<bool()> pendingAnswer;
int answerLooks = 0;

void lookForChooser(void*) {
    if (!pendingAnswer() && ++answerLooks < 200)
        Fl::repeat_timeout(0.05, lookForChooser);
}

void answerChooser(const std::string& name, int filterIndex, ChooserSeen* seen = nullptr,
                   std::vector<std::pair<std::string, bool>> ticks = {}) {
    pendingAnswer = [=] {
        for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
            if (!holdsFileInput(*window))
                continue;
            auto* chooser = static_cast<Fl_File_Chooser*>(window->user_data());
            if (seen) {
                // The chooser shows one pattern at a time: each is selected in turn.
                seen->title = chooser->label();
                seen->filter.clear();
                for (int i = 0; i < seen->patterns; ++i) {
                    chooser->filter_value(i);
                    seen->filter += (i ? "|" : "") + std::string(chooser->filter());
                }
            }
            for (const auto& [label, on] : ticks)
                if (auto* box = widget_testing::findWidget<Fl_Check_Button>(*window, label.c_str()))
                    widget_testing::tick(*box, on);
            chooser->filter_value(filterIndex);
            chooser->value(name.c_str());
            chooser->hide();
            return true;
        }
        return false;
    };
    answerLooks = 0;
    Fl::remove_timeout(lookForChooser);
    Fl::add_timeout(0.05, lookForChooser);
}

// Frame n of the test videos: flat grey of level 60 + 15 n, which the default preparation
// (a threshold at 48, an erosion) leaves as it is and JPEG keeps closely enough to be read back.
constexpr int levelBase = 60;
constexpr int levelStep = 15;

cv::Mat numberedFrame(int n, cv::Size size) {
    return cv::Mat(size, CV_8UC3, cv::Scalar::all(levelBase + levelStep * n));
}

// The frame number an image shows; -1 without pixels.
int numberOf(const Image& image) {
    if (!image.hasData())
        return -1;
    return static_cast<int>(std::lround((cv::mean(image.get())[0] - levelBase) / levelStep));
}

// The message log, taken from standard output.
class CapturedLog {
public:
    CapturedLog() : previous(std::cout.rdbuf(text.rdbuf())) {}
    ~CapturedLog() { std::cout.rdbuf(previous); }
    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
    std::streambuf* previous;
};

class ApplicationVideoTest : public testing::Test {
protected:
    void SetUp() override {
        alerts.clear();
        answers.clear();
        ErrorReport::setAlert(recordAlert);
        Application::setQuestion(answerQuestion);
        directory =
            std::filesystem::temp_directory_path() / ("odrel-video-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
    }
    void TearDown() override {
        ErrorReport::setAlert(nullptr);
        Application::setQuestion(nullptr);
        std::filesystem::remove_all(directory);
    }

    std::string file(const std::string& name) const { return (directory / name).string(); }

    std::string writeVideo(const std::string& name, int frames, double framesPerSecond,
                           cv::Size size = cv::Size(64, 48)) const {
        cv::VideoWriter writer(file(name), cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), framesPerSecond, size,
                               true);
        for (int n = 0; n < frames; ++n)
            writer.write(numberedFrame(n, size));
        return file(name);
    }

    Image& view() { return application.getWindow().getImage(); }
    // Presses a key in the main window, as the user does: the menu's shortcuts take it.
    void pressKey(int key, const char* text = "", int state = 0) {
        Fl::e_keysym = key;
        Fl::e_state = state;
        Fl::e_text = const_cast<char*>(text);
        Fl::e_length = static_cast<int>(std::strlen(text));
        Fl::handle(FL_KEYBOARD, &application.getWindow());
    }
    // Space plays a video, which opens paused on its first frame.
    void pressSpace() { pressKey(' ', " "); }
    // Runs the command of the main window's menu item at path, as the user does.
    void command(const char* path) { runCommandOf(application.getWindow().getMenuBar(), path); }

    // Runs the event loop until the view shows a picture: a video's first frame is taken once
    // the toolkit is idle.
    void waitForFrame() {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
        while (!view().hasData() && Clock::now() < end)
            Fl::wait(0.002);
    }

    // A frame number shown in the view, with the time it was first shown.
    struct Shown {
        int number;
        Clock::time_point at;
    };

    // Runs the event loop until playback ends (or the time is up), noting every frame the view
    // shows. The toolkit calls the idle callback at most once per wait, so no frame is missed.
    std::vector<Shown> playToEnd(double seconds = 20.0) {
        std::vector<Shown> shown;
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(seconds));
        // Following frames differ in their number.
        int last = numberOf(view());
        while (application.getPlayback().isPlaying() && Clock::now() < end) {
            Fl::wait(0.002);
            if (numberOf(view()) != last) {
                last = numberOf(view());
                shown.push_back({last, Clock::now()});
            }
        }
        return shown;
    }

    std::filesystem::path directory;
    // The clock of the redraw limit and of the Records window's looks, for the tests that set it.
    ManualTimer timer;
    Application application{1, arguments};
};

TEST_F(ApplicationVideoTest, PlaysEveryFrameInOrderNeverFasterThanTheFile) {
    const std::string video = writeVideo("run.avi", 10, 20.0);
    application.getPlayback().open(video);
    EXPECT_TRUE(application.getPlayback().isPaused());
    EXPECT_EQ(numberOf(view()), 0);
    EXPECT_FALSE(application.getCamera().isOpen());
    const Clock::time_point played = Clock::now();
    pressSpace();
    EXPECT_TRUE(application.getPlayback().isPlaying());
    const std::vector<Shown> shown = playToEnd();
    ASSERT_FALSE(application.getPlayback().isPlaying());
    ASSERT_EQ(shown.size(), 9u);
    for (int n = 1; n < 10; ++n) {
        EXPECT_EQ(shown[n - 1].number, n);
        // Frame n is due n - 1 periods of 50 ms after Space.
        EXPECT_GE(shown[n - 1].at - played, (n - 1) * std::chrono::milliseconds(50))
            << "frame " << n;
    }
}

TEST_F(ApplicationVideoTest, TheLastFrameStaysAsThePictureAndPlaybackStops) {
    CapturedLog log;
    const std::string video = writeVideo("run.avi", 4, 50.0);
    application.getPlayback().open(video);
    pressSpace();
    playToEnd();
    EXPECT_FALSE(application.getPlayback().isPlaying());
    EXPECT_FALSE(application.getCamera().isOpen());
    EXPECT_EQ(numberOf(view()), 3);
    ASSERT_EQ(numberOf(application.getImage()), 3);
    // Nothing more arrives, and the last frame is processed again on a copy, as a picture.
    const uchar* last = application.getImage().get().data;
    runEventsFor(0.3);
    application.processImage();
    EXPECT_EQ(application.getImage().get().data, last);
    EXPECT_NE(view().get().data, last);
    EXPECT_EQ(numberOf(view()), 3);
    EXPECT_NE(log.str().find("<Message>Playing " + video + " at 50 frames per second</Message>"),
              std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("<Message>End of the video after 4 frames</Message>"),
              std::string::npos)
        << log.str();
}

TEST_F(ApplicationVideoTest, FramesAreProcessedOnACopySoAPickedPointSeesTheFrameAsItCame) {
    // Frames whose left half is darker than the default threshold, which turns it black.
    const cv::Size size(64, 48);
    cv::VideoWriter writer(file("halves.avi"), cv::CAP_OPENCV_MJPEG,
                           cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, size, true);
    cv::Mat frame(size, CV_8UC3, cv::Scalar::all(200));
    frame.colRange(0, 32).setTo(cv::Scalar::all(30));
    for (int n = 0; n < 3; ++n)
        writer.write(frame);
    writer.release();
    application.getPlayback().open(file("halves.avi"));
    waitForFrame();
    pressSpace();
    const auto leftHalf = [](const Image& image) {
        return cv::mean(image.get().colRange(0, 16))[0];
    };
    EXPECT_LT(leftHalf(view()), 1.0);
    EXPECT_NEAR(leftHalf(application.getImage()), 30.0, 3.0);
    application.setPoint(Point2D(48, 24));
    EXPECT_NEAR(leftHalf(application.getImage()), 30.0, 3.0);
    EXPECT_TRUE(application.getPlayback().isPlaying());
}

// A click on a video, playing or paused: the chain runs once on the frame as it came, however
// often the user clicks, never on the view's filtered picture.
class ApplicationVideoClickTest : public ApplicationVideoTest,
                                  public testing::WithParamInterface<bool> {};

TEST_P(ApplicationVideoClickTest, AClickProcessesTheFrameAsItCame) {
    const bool paused = GetParam();
    // A bright square on black, far from the scale bar and the point: the default erosion
    // takes one pixel off each side of it at every pass.
    const cv::Size size(160, 120);
    cv::VideoWriter writer(file("square.avi"), cv::CAP_OPENCV_MJPEG,
                           cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 5.0, size, true);
    cv::Mat frame(size, CV_8UC3, cv::Scalar::all(0));
    frame(cv::Rect(110, 70, 16, 16)).setTo(cv::Scalar::all(200));
    for (int n = 0; n < 50; ++n)
        writer.write(frame);
    writer.release();
    application.getPlayback().open(file("square.avi"));
    waitForFrame();
    if (!paused)
        pressSpace();
    const cv::Rect square(100, 60, 36, 36);
    const auto once = [](const cv::Mat& picture) {
        cv::Mat filtered;
        cv::threshold(picture, filtered, 48.0, 255.0, cv::THRESH_TOZERO);
        cv::erode(filtered, filtered, cv::Mat());
        return filtered;
    };
    const cv::Mat raw = application.getImage().get().clone();
    const cv::Mat expected = once(raw)(square);
    // The fixture tells the two apart: filtered twice, the square is smaller.
    ASSERT_GT(cv::norm(once(once(raw))(square), expected, cv::NORM_INF), 50.0);
    for (int click = 0; click < 3; ++click) {
        application.setPoint(Point2D(40, 30));
        EXPECT_EQ(cv::norm(view().get()(square), expected, cv::NORM_INF), 0.0) << "click " << click;
        EXPECT_EQ(cv::norm(application.getImage().get(), raw, cv::NORM_INF), 0.0);
    }
    EXPECT_EQ(application.getPlayback().isPlaying(), !paused);
}

INSTANTIATE_TEST_SUITE_P(PlayingAndPaused, ApplicationVideoClickTest, testing::Bool());

TEST_F(ApplicationVideoTest, AOneFrameVideoIsShownLikeAPicture) {
    application.getPlayback().open(writeVideo("one.avi", 1, 25.0));
    waitForFrame();
    EXPECT_FALSE(application.getPlayback().isPlaying());
    EXPECT_FALSE(application.getCamera().isOpen());
    EXPECT_EQ(numberOf(application.getImage()), 0);
    EXPECT_EQ(numberOf(view()), 0);
}

TEST_F(ApplicationVideoTest, OpeningAnImageEndsPlayback) {
    const std::string still = file("still.png");
    cv::imwrite(still, numberedFrame(9, cv::Size(64, 48)));
    application.getPlayback().open(writeVideo("run.avi", 10, 25.0));
    pressSpace();
    runEventsFor(0.1);
    answerChooser(still, 0);
    command("&File/&Open/&Image...");
    EXPECT_FALSE(application.getPlayback().isPlaying());
    EXPECT_FALSE(application.getCamera().isOpen());
    runEventsFor(0.5);
    EXPECT_EQ(numberOf(view()), 9);
    EXPECT_EQ(numberOf(application.getImage()), 9);
}

// A camera that gives no frames.
class NoFrames : public Capture {
public:
    int getWidth() const override { return 0; }
    int getHeight() const override { return 0; }
    Image queryFrame() override { return Image(); }
};

TEST_F(ApplicationVideoTest, OpeningTheCameraEndsPlayback) {
    application.getPlayback().open(writeVideo("run.avi", 10, 25.0));
    pressSpace();
    runEventsFor(0.1);
    application.getCamera().open(std::make_unique<NoFrames>());
    EXPECT_FALSE(application.getPlayback().isPlaying());
    EXPECT_TRUE(application.getCamera().isOpen());
    const int shown = numberOf(view());
    runEventsFor(0.5);
    EXPECT_EQ(numberOf(view()), shown);
}

TEST_F(ApplicationVideoTest, OpeningAnotherVideoPlaysItFromItsFirstFrame) {
    application.getPlayback().open(writeVideo("first.avi", 10, 25.0));
    pressSpace();
    runEventsFor(0.1);
    application.getPlayback().open(writeVideo("second.avi", 3, 25.0, cv::Size(32, 16)));
    // The view was emptied and shows the second's first frame: the zoom of the first video does
    // not reach the second.
    EXPECT_TRUE(application.getPlayback().isPaused());
    EXPECT_EQ(numberOf(view()), 0);
    EXPECT_EQ(view().getWidth(), 32u);
    pressSpace();
    const std::vector<Shown> shown = playToEnd();
    ASSERT_EQ(shown.size(), 2u);
    for (int n = 1; n < 3; ++n)
        EXPECT_EQ(shown[n - 1].number, n);
    EXPECT_EQ(view().getWidth(), 32u);
}

TEST_F(ApplicationVideoTest, AFileThatCannotBePlayedLeavesPlaybackAsItWas) {
    application.getPlayback().open(writeVideo("run.avi", 6, 25.0));
    pressSpace();
    std::ofstream(file("notes.avi")) << "not a video";
    EXPECT_THROW(application.getPlayback().open(file("notes.avi")), std::runtime_error);
    EXPECT_TRUE(application.getPlayback().isPlaying());
    std::vector<int> numbers{numberOf(view())};
    for (const Shown& s : playToEnd())
        numbers.push_back(s.number);
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ApplicationVideoTest, OpenVideoAsksWithTheVideoChooser) {
    const std::string video = writeVideo("run.avi", 3, 25.0);
    ChooserSeen seen{6, "", ""};
    answerChooser("", 0, &seen);
    command("&File/&Open/&Video...");
    EXPECT_EQ(seen.title, "Open a video file");
    EXPECT_EQ(seen.filter, "*.avi|*.mp4|*.mov|*.mkv|*.mpg|*.webm");
    EXPECT_FALSE(application.getPlayback().isPlaying());
    answerChooser(video, 0);
    command("&File/&Open/&Video...");
    EXPECT_TRUE(application.getPlayback().isPaused());
    EXPECT_EQ(numberOf(view()), 0);
}

TEST_F(ApplicationVideoTest, OpenFileTellsPicturesFromVideosAndSequences) {
    const std::string still = file("still.jpg");
    cv::imwrite(still, numberedFrame(5, cv::Size(64, 48)));
    application.openFile(still);
    EXPECT_FALSE(application.getCamera().isOpen());
    EXPECT_EQ(numberOf(application.getImage()), 5);

    application.openFile(writeVideo("run.avi", 3, 25.0));
    EXPECT_TRUE(application.getPlayback().isPaused());
    EXPECT_EQ(numberOf(application.getImage()), 0);

    for (int n = 0; n < 3; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "run_%06d.png", n + 1);
        cv::imwrite(file(name), numberedFrame(n, cv::Size(64, 48)));
    }
    application.openFile(file("run_000001.png"));
    EXPECT_TRUE(application.getPlayback().isPaused());
    std::vector<int> numbers{numberOf(view())};
    pressSpace();
    for (const Shown& s : playToEnd(5.0))
        numbers.push_back(s.number);
    // One picture per second: the second arrives with Space, and the third a second later.
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));

    try {
        application.openFile(file("missing.jpg"));
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Application::openFile - No such file \"" + file("missing.jpg") + "\"");
    }
    EXPECT_EQ(numberOf(application.getImage()), 2);
}

TEST_F(ApplicationVideoTest, AFileToOpenAtStartIsOpenedOnceTheEventLoopRuns) {
    application.openAtStart(writeVideo("run.avi", 3, 25.0));
    EXPECT_FALSE(application.getPlayback().isPlaying());
    runEventsFor(0.02);
    EXPECT_TRUE(application.getPlayback().isPaused());
    EXPECT_EQ(numberOf(view()), 0);
    pressSpace();

    application.openAtStart(file("missing.avi"));
    runEventsFor(0.02);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Application::openFile - No such file \"" + file("missing.avi") + "\"");
    // The video that plays goes on.
    EXPECT_TRUE(application.getPlayback().isPlaying());
}

// A point source standing in for the tracking stage: reports the point it is told, moved on
// to the right by step pixels every time it is asked.
class StandIn : public PointSource {
public:
    StandIn() : PointSource("StandIn") {}
    const Process* getNext() const override { return nullptr; }
    Process* getNext() override { return nullptr; }
    bool getPoint(Point2D& p) const override {
        moved += step;
        p = Point2D(point.getX() + moved, point.getY());
        return true;
    }
    void setPoint(const Point2D& p) override { point = p; }
    void reset() override {}
    Point2D point;
    double step = 0;
    mutable double moved = 0;
};

// Makes a point source the Recording's data source for its lifetime.
class DataSourceInPlace {
public:
    DataSourceInPlace(Recording& recording, PointSource& source)
        : recording(recording), previous(dynamic_cast<PointSource*>(recording.getNext())) {
        recording.setDataSource(&source);
    }
    ~DataSourceInPlace() { recording.setDataSource(previous); }
    DataSourceInPlace(const DataSourceInPlace&) = delete;
    DataSourceInPlace& operator=(const DataSourceInPlace&) = delete;

private:
    Recording& recording;
    PointSource* previous;
};

TEST_F(ApplicationVideoTest, AnErrorWithAFrameIsReportedOnceAndEndsPlaybackThere) {
    // Every frame adds a Record (the stand-in moves on by a pixel, the frames are 1/25 s
    // apart), and the Output's report of the offset fails once the scale is invalid.
    StandIn source;
    source.step = 1;
    Recording& recording = application.getSession().getOutput().getRecording();
    const DataSourceInPlace inPlace(recording, source);
    recording.setRecordingFrequency(25.0);
    application.getPlayback().open(writeVideo("run.avi", 10, 25.0));
    waitForFrame();
    application.setPoint(Point2D(10, 10));
    application.getSession().setScale(0, 1600, 45);
    pressSpace();
    const std::vector<Shown> shown = playToEnd();
    EXPECT_FALSE(application.getPlayback().isPlaying());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Application::scaleToWCS - Invalid scale value");
    // The frame whose processing failed is the current frame, as it came.
    ASSERT_EQ(shown.size(), 0u);
    EXPECT_EQ(numberOf(application.getImage()), 1);
    runEventsFor(0.3);
    EXPECT_EQ(alerts.size(), 1u);
}

// A stand-in that takes its time over every frame: a frame path slower than the video.
class SlowStandIn : public StandIn {
public:
    bool getPoint(Point2D& p) const override {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        return StandIn::getPoint(p);
    }
    int delayMs = 0;
};

enum class Pace { RealTime, Slowed, AsFastAsPossible };

std::ostream& operator<<(std::ostream& out, Pace pace) {
    return out << (pace == Pace::RealTime ? "real time"
                   : pace == Pace::Slowed ? "slowed"
                                          : "as fast as possible");
}

class ApplicationVideoPaceTest : public ApplicationVideoTest,
                                 public testing::WithParamInterface<Pace> {};

// Stamps and points of every Record of a 12-frame video at 25 fps, recorded at 25 Hz from a
// click on its first frame, played at the given pace.
std::vector<std::pair<std::string, double>> recordVideo(Application& application,
                                                        const std::string& video, Pace pace) {
    boost::posix_time::ptime now = boost::posix_time::time_from_string("2026-12-21 13:00:00");
    Record::ClockOverride clock([&now] { return now; });
    SlowStandIn source;
    source.step = 1;
    source.delayMs = pace == Pace::Slowed ? 70 : 0;
    Recording& recording = application.getSession().getOutput().getRecording();
    const DataSourceInPlace inPlace(recording, source);
    recording.reset();
    recording.setRecordingFrequency(25.0);
    application.getPlayback().setAsFastAsPossible(pace == Pace::AsFastAsPossible);
    // Opened paused on frame 0, where the click is.
    application.getPlayback().open(video);
    // The clock is read when the video is opened, never again.
    now += boost::posix_time::hours(5);
    application.setPoint(Point2D(10, 10));
    application.getPlayback().resumePlayback();
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    while (application.getPlayback().isPlaying() && Clock::now() < end)
        Fl::wait(0.002);
    std::vector<std::pair<std::string, double>> records;
    for (const Record& record : recording.getCurrentSeries())
        records.emplace_back(record.getTimeStamp(), record.getPoint().getX());
    return records;
}

TEST_P(ApplicationVideoPaceTest, RecordsAreStampedStartPlusIndexOverRateAtAnyPace) {
    const std::string video = writeVideo("run.avi", 12, 25.0);
    const auto records = recordVideo(application, video, GetParam());
    EXPECT_FALSE(application.getPlayback().isPlaying());
    ASSERT_EQ(records.size(), 12u);
    const boost::posix_time::ptime start =
        boost::posix_time::time_from_string("2026-12-21 13:00:00");
    for (long k = 0; k < 12; ++k)
        EXPECT_EQ(records[k].first,
                  boost::posix_time::to_iso_string(start + boost::posix_time::milliseconds(40 * k)))
            << "Record " << k;
    EXPECT_EQ(records[1].first, "20261221T130000.040000");
    // The same Records as in real time, to the microsecond and the position.
    if (GetParam() != Pace::RealTime) {
        EXPECT_EQ(recordVideo(application, video, Pace::RealTime), records);
    }
}

INSTANTIATE_TEST_SUITE_P(Paces, ApplicationVideoPaceTest,
                         testing::Values(Pace::RealTime, Pace::Slowed, Pace::AsFastAsPossible));

const char* const dot = " \xc2\xb7 ";

TEST_F(ApplicationVideoTest, PausingStopsTheFramesAndSteppingTakesOneAtATime) {
    application.getPlayback().open(writeVideo("run.avi", 12, 25.0));
    pressSpace();
    runEventsFor(0.1);
    pressSpace();
    EXPECT_TRUE(application.getPlayback().isPaused());
    EXPECT_FALSE(application.getPlayback().isPlaying());
    const long paused = application.getPlayback().getFrameIndex();
    runEventsFor(0.3);
    EXPECT_EQ(application.getPlayback().getFrameIndex(), paused);
    EXPECT_EQ(numberOf(view()), paused);
    for (int i = 0; i < 3; ++i)
        application.getPlayback().stepFrame();
    EXPECT_EQ(application.getPlayback().getFrameIndex(), paused + 3);
    EXPECT_EQ(numberOf(view()), paused + 3);
    EXPECT_EQ(numberOf(application.getImage()), paused + 3);
    char expected[96];
    std::snprintf(expected, sizeof expected, "frame %ld / 12%s0.%03ld s%spaused", paused + 4, dot,
                  (paused + 3) * 40, dot);
    EXPECT_EQ(application.getWindow().getStatusText(), expected);
    EXPECT_EQ(application.getWindow().getPositionSlider().value(), paused + 3);
    application.getPlayback().togglePause();
    EXPECT_TRUE(application.getPlayback().isPlaying());
    playToEnd();
    EXPECT_EQ(application.getPlayback().getFrameIndex(), 11);
    EXPECT_EQ(application.getWindow().getStatusText(),
              std::string("frame 12 / 12") + dot + "0.440 s" + dot + "end of the video");
    // Stepping past the end changes nothing.
    application.getPlayback().stepFrame();
    EXPECT_EQ(numberOf(view()), 11);
}

// While a video plays, the status line and the slider change only when the application's clock
// allows (the clock stands still here, so they stay as playing began while frames come), and
// where playback stops they show its frame exactly: paused, stepped, sought and at the end.
TEST_F(ApplicationVideoTest, WhilePlayingTheStatusLineWaitsForItsTimeAndShowsWherePlaybackStops) {
    application.setTimer(timer);
    application.getPlayback().open(writeVideo("run.avi", 12, 25.0));
    application.setPoint(Point2D(32, 24));
    MainWindow& window = application.getWindow();
    const Fl_Box& line = window.getStatusLine();
    const Fl_Hor_Slider& slider = window.getPositionSlider();
    const auto playFor = [this](long frames) {
        const long from = application.getPlayback().getFrameIndex();
        const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
        while (application.getPlayback().isPlaying() &&
               application.getPlayback().getFrameIndex() < from + frames && Clock::now() < end)
            Fl::wait(0.002);
    };
    const struct {
        const char* name;
        std::function<void()> stop;
        const char* state;
    } stops[] = {
        {"Space", [this] { pressSpace(); }, "paused"},
        {"Right", [this] { pressKey(FL_Right); }, "paused"},
        {"Home", [this] { pressKey(FL_Home); }, "paused"},
        {"the end", [this] { playToEnd(); }, "end of the video"},
    };
    for (const auto& stop : stops) {
        pressSpace();
        ASSERT_TRUE(application.getPlayback().isPlaying()) << stop.name;
        const std::string started = line.label();
        const double startedAt = slider.value();
        EXPECT_NE(started.find("playing"), std::string::npos) << stop.name;
        playFor(3);
        EXPECT_TRUE(application.getPlayback().isPlaying()) << stop.name;
        EXPECT_GT(application.getPlayback().getFrameIndex(), startedAt) << stop.name;
        EXPECT_EQ(line.label(), started) << stop.name;
        EXPECT_EQ(slider.value(), startedAt) << stop.name;
        stop.stop();
        ASSERT_FALSE(application.getPlayback().isPlaying()) << stop.name;
        const long index = application.getPlayback().getFrameIndex();
        char expected[96];
        std::snprintf(expected, sizeof expected, "frame %ld / 12%s0.%03ld s%s%s", index + 1, dot,
                      index * 40, dot, stop.state);
        EXPECT_EQ(window.getPlaybackStatus(), expected) << stop.name;
        EXPECT_EQ(line.label(), " " + window.getStatusText()) << stop.name;
        EXPECT_EQ(slider.value(), index) << stop.name;
        EXPECT_EQ(numberOf(application.getImage()), index) << stop.name;
    }
    EXPECT_EQ(application.getPlayback().getFrameIndex(), 11);
}

// Once the interval has passed on the application's clock, the next frame shows itself on the
// line and the slider, with the tracking's text, and they stay so until the next interval.
TEST_F(ApplicationVideoTest, WhilePlayingTheStatusLineShowsTheFirstFrameOfEachInterval) {
    application.setTimer(timer);
    application.getPlayback().open(writeVideo("run.avi", 40, 25.0));
    application.setPoint(Point2D(32, 24));
    MainWindow& window = application.getWindow();
    const Fl_Box& line = window.getStatusLine();
    const auto playFor = [this](long frames) {
        const long from = application.getPlayback().getFrameIndex();
        const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
        while (application.getPlayback().getFrameIndex() < from + frames && Clock::now() < end)
            Fl::wait(0.002);
    };
    pressSpace();
    for (int interval = 0; interval < 3; ++interval) {
        timer.advance(1 / Playback::playingStatusesPerSecond);
        playFor(1);
        ASSERT_TRUE(application.getPlayback().isPlaying());
        const long index = application.getPlayback().getFrameIndex();
        const std::string shown = line.label();
        EXPECT_EQ(shown, " " + window.getStatusText());
        EXPECT_EQ(window.getPlaybackStatus().find("frame " + std::to_string(index + 1) + " / 40"),
                  0u)
            << window.getPlaybackStatus();
        EXPECT_FALSE(window.getTrackingStatus().empty());
        EXPECT_EQ(window.getPositionSlider().value(), index);
        playFor(2);
        EXPECT_EQ(line.label(), shown);
        EXPECT_EQ(window.getPositionSlider().value(), index);
    }
    pressSpace();
}

// A frame drawn again redraws the view alone: the menu bar, the slider and the status line,
// which did not change, are not drawn again; a step draws the line and the slider it changed.
TEST_F(ApplicationVideoTest, AFrameDrawnAgainRedrawsTheViewAloneAndAStepWhatItChanged) {
    MainWindow& window = application.getWindow();
    window.show();
    application.getPlayback().open(writeVideo("run.avi", 12, 25.0));
    const auto settle = [] {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        do
            Fl::wait(0.02);
        while (Fl::damage() && Clock::now() < end);
    };
    settle();
    ASSERT_EQ(window.damage(), 0);
    application.processImage();
    EXPECT_NE(window.getView().damage(), 0);
    EXPECT_EQ(window.damage(), 0);
    EXPECT_EQ(window.getMenuBar().damage(), 0);
    EXPECT_EQ(window.getPositionSlider().damage(), 0);
    EXPECT_EQ(window.getStatusLine().damage(), 0);
    settle();
    application.getPlayback().stepFrame();
    EXPECT_NE(window.getView().damage(), 0);
    EXPECT_EQ(window.damage() & ~FL_DAMAGE_CHILD, 0);
    EXPECT_EQ(window.getMenuBar().damage(), 0);
    EXPECT_NE(window.getPositionSlider().damage(), 0);
    EXPECT_NE(window.getStatusLine().damage(), 0);
    window.hide();
}

// The text input box shown next (fl_input): its prompt and the text it offers are noted, the
// answer is typed and OK pressed.
struct InputSeen {
    std::string prompt;
    std::string offered;
};

void answerInput(const std::string& answer, InputSeen& seen) {
    pendingAnswer = [answer, &seen] {
        Fl_Window* window = widget_testing::findWindowWith<Fl_Input>();
        if (!window)
            return false;
        for (int i = 0; i < window->children(); ++i)
            if (auto* box = dynamic_cast<Fl_Box*>(window->child(i)))
                if (box->label() && std::strlen(box->label()) > seen.prompt.size())
                    seen.prompt = box->label();
        Fl_Input* input = widget_testing::findWidget<Fl_Input>(*window);
        seen.offered = input->value();
        input->value(answer.c_str());
        widget_testing::findWidget<Fl_Button>(*window, "OK")->do_callback();
        return true;
    };
    answerLooks = 0;
    Fl::remove_timeout(lookForChooser);
    Fl::add_timeout(0.05, lookForChooser);
}

// A video opens paused on frame 1; the keys show the frames they go to, which the status line,
// the slider and Go to Frame all number from 1.
TEST_F(ApplicationVideoTest, TheVideoKeysShowTheirFramesNumberedFromOne) {
    application.getPlayback().open(writeVideo("run.avi", 12, 25.0));
    const auto status = [](long number, const std::string& state) {
        char text[96];
        std::snprintf(text, sizeof text, "frame %ld / 12%s0.%03ld s%s", number, dot,
                      (number - 1) * 40, dot);
        return text + state;
    };
    EXPECT_TRUE(application.getPlayback().isPaused());
    EXPECT_EQ(application.getWindow().getStatusText(),
              status(1, std::string("paused") + dot + "Space plays"));
    EXPECT_EQ(numberOf(view()), 0);
    runEventsFor(0.2);
    EXPECT_EQ(numberOf(view()), 0);
    const struct {
        int key;
        long number;
        const char* state;
    } keys[] = {{FL_Right, 2, "paused"},          {FL_Right, 3, "paused"}, {FL_Left, 2, "paused"},
                {FL_End, 12, "end of the video"}, {FL_Left, 11, "paused"}, {FL_Home, 1, "paused"},
                {FL_Left, 1, "paused"},           {FL_Home, 1, "paused"}};
    for (const auto& key : keys) {
        pressKey(key.key);
        EXPECT_EQ(application.getWindow().getStatusText(), status(key.number, key.state))
            << "key " << key.key;
        EXPECT_EQ(numberOf(view()), key.number - 1) << "key " << key.key;
        EXPECT_EQ(numberOf(application.getImage()), key.number - 1) << "key " << key.key;
        EXPECT_EQ(application.getWindow().getPositionSlider().value(), key.number - 1);
    }

    // Left pauses a playing video on the frame before the one it showed.
    pressSpace();
    const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
    while (application.getPlayback().getFrameIndex() < 3 && Clock::now() < end)
        Fl::wait(0.002);
    const long playing = application.getPlayback().getFrameIndex();
    ASSERT_GE(playing, 3);
    pressKey(FL_Left);
    EXPECT_TRUE(application.getPlayback().isPaused());
    EXPECT_EQ(application.getWindow().getStatusText(), status(playing, "paused"));
    EXPECT_EQ(numberOf(view()), playing - 1);

    // Go to Frame offers the frame shown by its number from 1 and goes to the one typed.
    InputSeen seen;
    answerInput("7", seen);
    pressKey('g', "\x07", FL_CTRL);
    EXPECT_EQ(seen.prompt, "Go to frame (1 to 12):");
    EXPECT_EQ(seen.offered, std::to_string(playing));
    EXPECT_EQ(application.getWindow().getStatusText(), status(7, "paused"));
    EXPECT_EQ(numberOf(view()), 6);
}

TEST_F(ApplicationVideoTest, SeekingShowsTheFrameAskedForAndKeepsTheSeries) {
    StandIn source;
    source.step = 1;
    Recording& recording = application.getSession().getOutput().getRecording();
    const DataSourceInPlace inPlace(recording, source);
    recording.setRecordingFrequency(25.0);
    application.getPlayback().open(writeVideo("run.avi", 12, 25.0));
    application.setPoint(Point2D(10, 10));
    application.getPlayback().stepFrame();
    application.getPlayback().stepFrame();
    ASSERT_EQ(recording.getCurrentSeries().size(), 3u);

    application.getPlayback().seekFrame(9);
    EXPECT_TRUE(application.getPlayback().isPaused());
    EXPECT_EQ(application.getPlayback().getFrameIndex(), 9);
    EXPECT_EQ(numberOf(view()), 9);
    EXPECT_EQ(numberOf(application.getImage()), 9);
    // The series goes on, and a frame without a Record of its own adds none.
    EXPECT_EQ(recording.getCurrentSeries().size(), 3u);
    EXPECT_TRUE(recording.getFinishedSeries().empty());
    EXPECT_EQ(application.getWindow().getStatusText(),
              std::string("frame 10 / 12") + dot + "0.360 s" + dot + "paused");

    // The slider seeks the same way, backwards too.
    Fl_Hor_Slider& slider = application.getWindow().getPositionSlider();
    EXPECT_TRUE(slider.active());
    EXPECT_EQ(slider.maximum(), 11);
    slider.value(2);
    slider.do_callback();
    EXPECT_EQ(numberOf(view()), 2);
    EXPECT_EQ(application.getPlayback().getFrameIndex(), 2);
    application.getPlayback().stepFrame();
    EXPECT_EQ(numberOf(view()), 3);
    // From the Record of frame 3 the track goes on to frame 4.
    EXPECT_EQ(recording.getCurrentSeries().size(), 4u);
    EXPECT_THROW(application.getPlayback().seekFrame(12), std::out_of_range);
    EXPECT_EQ(numberOf(view()), 3);
}

// Stepping back shows the frame's Record, a drag corrects it, and Video/Undo Track Change takes
// the correction back, after which the frame shows the point as it was recorded.
TEST_F(ApplicationVideoTest, UndoTakesBackTheCorrectionOfASteppedBackFrame) {
    MovablePoints source;
    Recording& recording = application.getSession().getOutput().getRecording();
    const DataSourceInPlace inPlace(recording, source);
    recording.setRecordingFrequency(25.0);
    application.getPlayback().open(writeVideo("run.avi", 12, 25.0));
    application.setPoint(Point2D(10, 10));
    for (int k = 1; k <= 3; ++k) {
        source.at(1).position = Point2D(10 + k, 10);
        application.getPlayback().stepFrame();
    }
    ASSERT_EQ(recording.getCurrentSeries().size(), 4u);
    application.getPlayback().stepBack();
    application.getPlayback().stepBack();
    EXPECT_EQ(application.getPlayback().getFrameIndex(), 1);
    ASSERT_EQ(source.points.size(), 1u);
    EXPECT_EQ(source.at(1).position.getX(), 11);
    command("&Video/&Undo Track Change");
    EXPECT_EQ(application.getWindow().getEditStatus(), "nothing to undo");
    application.movePoint(1, Point2D(40, 30));
    EXPECT_EQ(recording.getCurrentSeries()[1].getPoint().getX(), 40);
    EXPECT_EQ(recording.getCurrentSeries().size(), 4u);
    command("&Video/&Undo Track Change");
    EXPECT_EQ(application.getWindow().getEditStatus(), "track change undone");
    EXPECT_EQ(recording.getCurrentSeries()[1].getPoint().getX(), 11);
    EXPECT_EQ(source.at(1).position.getX(), 11);
    EXPECT_EQ(recording.getCurrentSeries().size(), 4u);
}

// The Records window shows the Records as they stand when it opens, and takes the new ones
// while it is open, between frames.
TEST_F(ApplicationVideoTest, TheRecordsWindowTakesNewRecordsWhileItIsOpen) {
    application.setTimer(timer);
    StandIn source;
    source.step = 1;
    Recording& recording = application.getSession().getOutput().getRecording();
    const DataSourceInPlace inPlace(recording, source);
    recording.setRecordingFrequency(25.0);
    application.getPlayback().open(writeVideo("run.avi", 12, 25.0));
    application.setPoint(Point2D(10, 10));
    application.getPlayback().stepFrame();
    application.getPlayback().stepFrame();
    ASSERT_EQ(recording.getCurrentSeries().size(), 3u);
    command("&View/&Records...");
    RecordsWindow* window = application.getRecords().getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->shown());
    EXPECT_EQ(window->getTable().rows(), 3);
    application.getPlayback().stepFrame();
    application.getPlayback().stepFrame();
    ASSERT_EQ(recording.getCurrentSeries().size(), 5u);
    timer.advance(0.3);
    EXPECT_EQ(window->getTable().rows(), 5);
    EXPECT_EQ(window->getPlot().getSamples().size(), 5u);
    std::ostringstream csv;
    RecordsCsv::write(csv, recording.getFinishedSeries(), recording.getCurrentSeries(),
                      application.getSession().getScale());
    EXPECT_NE(csv.str().find("1,5," + recording.getCurrentSeries().back().getTimeStamp() + "," +
                             window->getTable().cell(4, 2) + "," + window->getTable().cell(4, 3)),
              std::string::npos)
        << csv.str();
    // Closed, it takes nothing more.
    window->hide();
    timer.advance(0.3);
    application.getPlayback().stepFrame();
    timer.advance(0.3);
    EXPECT_EQ(window->getTable().rows(), 5);
    // Opened again, it shows the Records as they stand.
    command("&View/&Records...");
    EXPECT_EQ(window->getTable().rows(), 6);
}

// The window changes only when frames brought Records: never more often than frames are
// processed, and frames taken between two of its looks come in one change.
TEST_F(ApplicationVideoTest, TheRecordsWindowChangesNoMoreOftenThanFramesAreProcessed) {
    application.setTimer(timer);
    StandIn source;
    source.step = 1;
    Recording& recording = application.getSession().getOutput().getRecording();
    const DataSourceInPlace inPlace(recording, source);
    recording.setRecordingFrequency(25.0);
    application.getPlayback().open(writeVideo("run.avi", 12, 25.0));
    application.setPoint(Point2D(10, 10));
    application.getPlayback().stepFrame();
    command("&View/&Records...");
    RecordsWindow* window = application.getRecords().getWindow();
    ASSERT_NE(window, nullptr);
    // The window is mapped and drawn first; on a busy machine its first draws may come late.
    unsigned long settled = ~0ul;
    for (int look = 0; look < 25 && window->getPlot().getDrawCount() != settled; ++look) {
        settled = window->getPlot().getDrawCount();
        runEventsFor(0.3);
    }
    const unsigned long updates = window->getUpdateCount();
    const unsigned long draws = window->getPlot().getDrawCount();
    EXPECT_GE(draws, 1u);
    // No frames: no change, however often the window looks. (The plot's draws are not counted
    // here: the window system may ask for one when another window uncovers it.)
    timer.advance(0.5);
    EXPECT_EQ(window->getUpdateCount(), updates);
    // Four frames between two looks: one change.
    for (int k = 0; k < 4; ++k)
        application.getPlayback().stepFrame();
    timer.advance(0.3);
    EXPECT_EQ(window->getUpdateCount(), updates + 1);
    EXPECT_EQ(window->getTable().rows(), 6);
    // One frame a look: one change each.
    for (int k = 0; k < 3; ++k) {
        application.getPlayback().stepFrame();
        timer.advance(0.3);
    }
    EXPECT_EQ(window->getUpdateCount(), updates + 4);
    Fl::flush(); // the plot draws what the window took
    EXPECT_GT(window->getPlot().getDrawCount(), draws);
    EXPECT_EQ(window->getTable().rows(), 9);
}

// The end's Message counts the video's frames, not the frames taken since it was opened: a
// seek back and a second run to the end played 4 + 2 frames of a 4-frame video.
TEST_F(ApplicationVideoTest, TheEndOfTheVideoCountsItsFramesAfterASeekBack) {
    CapturedLog log;
    application.getPlayback().open(writeVideo("again.avi", 4, 50.0));
    pressSpace();
    playToEnd();
    application.getPlayback().seekFrame(2);
    application.getPlayback().resumePlayback();
    playToEnd();
    EXPECT_EQ(log.str().find("End of the video after 6 frames"), std::string::npos) << log.str();
    const std::string message = "<Message>End of the video after 4 frames</Message>";
    const std::size_t first = log.str().find(message);
    ASSERT_NE(first, std::string::npos) << log.str();
    EXPECT_NE(log.str().find(message, first + 1), std::string::npos) << log.str();
}

// At the end of the video the status line and one Message say so; Play starts the video again
// from its first frame, a jump that keeps the series and tracks it again from its first Record,
// one Record per frame, and the next end is told once again.
TEST_F(ApplicationVideoTest, PlayAtTheEndPlaysTheVideoAgainFromTheStart) {
    CapturedLog log;
    StandIn source;
    source.step = 1;
    Recording& recording = application.getSession().getOutput().getRecording();
    const DataSourceInPlace inPlace(recording, source);
    recording.setRecordingFrequency(50.0);
    application.getPlayback().open(writeVideo("run.avi", 4, 50.0));
    application.setPoint(Point2D(10, 10));
    application.getPlayback().resumePlayback();
    playToEnd();
    const std::string end = std::string("frame 4 / 4") + dot + "0.060 s" + dot + "end of the video";
    EXPECT_EQ(application.getWindow().getStatusText(), end);
    const std::string message = "<Message>End of the video after 4 frames</Message>";
    const auto count = [&log](const std::string& text) {
        std::size_t found = 0;
        for (std::size_t at = log.str().find(text); at != std::string::npos;
             at = log.str().find(text, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count(message), 1u) << log.str();
    ASSERT_EQ(recording.getCurrentSeries().size(), 4u);
    runEventsFor(0.2);
    EXPECT_EQ(count(message), 1u);

    std::vector<std::string> stamps;
    for (const Record& record : recording.getCurrentSeries())
        stamps.push_back(record.getTimeStamp());
    application.getPlayback().togglePause();
    EXPECT_TRUE(application.getPlayback().isPlaying());
    EXPECT_EQ(recording.getCurrentSeries().size(), 4u);
    EXPECT_TRUE(recording.getFinishedSeries().empty());
    const std::vector<Shown> shown = playToEnd();
    ASSERT_EQ(shown.size(), 4u);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(shown[n].number, n);
    ASSERT_EQ(recording.getCurrentSeries().size(), 4u);
    for (std::size_t n = 0; n < 4; ++n)
        EXPECT_EQ(recording.getCurrentSeries()[n].getTimeStamp(), stamps[n]);
    EXPECT_EQ(application.getWindow().getStatusText(), end);
    EXPECT_EQ(count(message), 2u) << log.str();
    // Paused at the end, Play starts again too.
    application.getPlayback().pausePlayback();
    application.getPlayback().resumePlayback();
    EXPECT_TRUE(application.getPlayback().isPlaying());
    playToEnd();
    EXPECT_EQ(count(message), 3u);
}

TEST_F(ApplicationVideoTest, AsFastAsPossiblePlaysEveryFrameInOrder) {
    application.getPlayback().setAsFastAsPossible(true);
    const CapturedLog log;
    application.getPlayback().open(writeVideo("run.avi", 12, 1.0));
    // The first frame is shown paused on opening.
    std::vector<int> numbers{numberOf(view())};
    pressSpace();
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    while (application.getPlayback().isPlaying() && Clock::now() < end) {
        Fl::wait(0.0);
        // Only the frames that are drawn come into the view, in order; the others are
        // processed unseen.
        if (numberOf(view()) != numbers.back())
            numbers.push_back(numberOf(view()));
    }
    ASSERT_GT(numbers.size(), 1u);
    EXPECT_EQ(numbers.front(), 0);
    EXPECT_EQ(numbers.back(), 11);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    EXPECT_NE(log.str().find("End of the video after 12 frames"), std::string::npos) << log.str();
    EXPECT_EQ(application.getWindow().getStatusText(),
              std::string("frame 12 / 12") + dot + "11.000 s" + dot + "end of the video");
    application.getPlayback().setAsFastAsPossible(false);
}

// As fast as possible, a frame comes into the view only when the window may be drawn again:
// at most maximumRedrawsPerSecond times a second on the application's clock. Frames taken a
// hundredth of a second apart come into the view one in four (a thirtieth of a second spans
// three and a third of them), and the last one when the video ends.
TEST_F(ApplicationVideoTest, AsFastAsPossibleTheViewTakesAFrameAtMostThirtyTimesASecond) {
    application.setTimer(timer);
    application.getPlayback().setAsFastAsPossible(true);
    const int frames = 20;
    application.getPlayback().open(writeVideo("run.avi", frames, 25.0));
    // The first frame is drawn paused on opening, at once; the limit counts from Space on.
    ASSERT_EQ(numberOf(view()), 0);
    pressSpace();
    std::vector<long> shownFrames;
    std::vector<double> shownAt;
    const uchar* shown = view().hasData() ? view().get().data : nullptr;
    long taken = application.getPlayback().getFrameIndex();
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    while (application.getPlayback().isPlaying() && Clock::now() < end) {
        Fl::wait(0.0);
        if (view().hasData() && view().get().data != shown) {
            shown = view().get().data;
            shownFrames.push_back(application.getPlayback().getFrameIndex());
            shownAt.push_back(timer.now());
        }
        if (application.getPlayback().getFrameIndex() != taken) {
            taken = application.getPlayback().getFrameIndex();
            timer.advance(0.01);
        }
    }
    ASSERT_FALSE(application.getPlayback().isPlaying());
    EXPECT_EQ(application.getPlayback().getFrameIndex(), frames - 1);
    EXPECT_EQ(shownFrames, (std::vector<long>{1, 5, 9, 13, 17, frames - 1}));
    // Before the last, never two within one redraw interval.
    for (std::size_t k = 1; k + 1 < shownAt.size(); ++k)
        EXPECT_GE(shownAt[k] - shownAt[k - 1], 1 / Playback::maximumRedrawsPerSecond - 1e-9)
            << "frame " << shownFrames[k];
    application.getPlayback().setAsFastAsPossible(false);
}

namespace {

// The Records of a follow of the moving texture, and the view where playback stopped.
struct FollowedVideo {
    std::vector<std::pair<std::string, Point2D>> records;
    cv::Mat view;
    int viewChanges = 0;
    bool pausedUnseen = false;
};

} // namespace

// As fast as possible, the frames between two redraws are prepared only where the point is
// followed. The Records are those of a run in real time, to the position, and where playback
// stops, at a pause as at the end, the view shows the current frame prepared whole.
TEST_F(ApplicationVideoTest, AsFastAsPossibleFollowsThePointAsInRealTimeAndShowsTheFrameWhole) {
    // Large enough that the tracker works on a crop, which leaves most of the frame unread.
    const cv::Size size(1280, 720);
    const int frames = 20;
    const MovingTexture moving(MovingTexture::texture(size.width + 128, size.height + 128, 5), size,
                               64);
    const std::string name = file("moving.avi");
    {
        cv::VideoWriter writer(name, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, size, true);
        for (int k = 0; k < frames; ++k)
            writer.write(moving.frame({1.3 * k, 0.7 * k}).get());
    }
    Recording& recording = application.getSession().getOutput().getRecording();
    const auto follow = [&](bool fast, int pauseAfter) {
        boost::posix_time::ptime now = boost::posix_time::time_from_string("2026-12-21 13:00:00");
        Record::ClockOverride clock([&now] { return now; });
        recording.reset();
        recording.setRecordingFrequency(25.0);
        application.getPlayback().setAsFastAsPossible(fast);
        application.getPlayback().open(name);
        application.setPoint(Point2D(640.5, 360.5));
        application.getPlayback().resumePlayback();
        FollowedVideo run;
        const uchar* shown = view().get().data;
        long taken = application.getPlayback().getFrameIndex();
        const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
        while (application.getPlayback().isPlaying() && Clock::now() < end) {
            Fl::wait(0.0);
            const bool changed = view().get().data != shown;
            if (changed) {
                shown = view().get().data;
                ++run.viewChanges;
            }
            // A pause on a frame that went through the chain without coming into the view.
            const bool next = application.getPlayback().getFrameIndex() != taken;
            taken = application.getPlayback().getFrameIndex();
            if (pauseAfter > 0 && next && !changed && taken >= pauseAfter) {
                application.getPlayback().pausePlayback();
                run.pausedUnseen = true;
            }
        }
        for (const Record& record : recording.getCurrentSeries())
            run.records.emplace_back(record.getTimeStamp(), record.getPoint());
        run.view = view().get().clone();
        return run;
    };
    const FollowedVideo realTime = follow(false, 0);
    const FollowedVideo fast = follow(true, 0);
    ASSERT_GE(realTime.records.size(), static_cast<std::size_t>(frames - 1));
    ASSERT_EQ(fast.records.size(), realTime.records.size());
    for (std::size_t k = 0; k < realTime.records.size(); ++k) {
        EXPECT_EQ(fast.records[k].first, realTime.records[k].first) << "Record " << k;
        EXPECT_EQ(fast.records[k].second.getX(), realTime.records[k].second.getX()) << k;
        EXPECT_EQ(fast.records[k].second.getY(), realTime.records[k].second.getY()) << k;
    }
    EXPECT_EQ(picture_testing::maxDifference(fast.view, realTime.view), 0.0);
    std::cout << "the view changed " << fast.viewChanges << " times in " << frames
              << " frames as fast as possible, " << realTime.viewChanges << " in real time\n";

    // Paused on a frame that was processed unseen, the view shows it prepared whole: the frame
    // as it came through a preparation of its own.
    const FollowedVideo paused = follow(true, 5);
    if (!paused.pausedUnseen) {
        // A machine too slow to process a frame between two redraws shows every frame.
        std::cout << "no frame from the 5th on was processed unseen: the pause is not checked\n";
        application.getPlayback().setAsFastAsPossible(false);
        return;
    }
    EXPECT_TRUE(application.getPlayback().isPaused());
    Image prepared(application.getImage());
    Preparation().process(prepared);
    const cv::Rect corner(0, 0, 200, 120);
    EXPECT_EQ(picture_testing::maxDifference(paused.view(corner), prepared.get()(corner)), 0.0);
    application.getPlayback().setAsFastAsPossible(false);
}

class ApplicationExportTest : public ApplicationVideoTest {
protected:
    void SetUp() override {
        ApplicationVideoTest::SetUp();
        cv::imwrite(file("still.png"), numberedFrame(0, cv::Size(64, 48)));
        application.openFile(file("still.png"));
        // Records at most once per clock second.
        application.getSession().getOutput().getRecording().setRecordingFrequency(2.0);
    }

    // A series of three Records: (10, 10) at 11:23:07, (22, 26) at 11:23:08 and (40, 50) at
    // 11:23:09.
    void record() {
        now = time("2005-08-16 11:23:07");
        application.setPoint(Point2D(10, 10));
        now = time("2005-08-16 11:23:08");
        source.point = Point2D(22, 26);
        application.processImage();
        now = time("2005-08-16 11:23:09");
        source.point = Point2D(40, 50);
        application.processImage();
    }

    static boost::posix_time::ptime time(const char* text) {
        return boost::posix_time::time_from_string(text);
    }

    std::string content(const std::string& name) const {
        std::ifstream in(file(name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    boost::posix_time::ptime now;
    Record::ClockOverride clock{[this] { return now; }};
    StandIn source;
    DataSourceInPlace inPlace{application.getSession().getOutput().getRecording(), source};
};

const std::string exported = "series,record,time stamp,time [s],x [px],y [px],distance [length "
                             "unit]\n"
                             "1,1,20050816T112307,0,10,10,0\n"
                             "1,2,20050816T112308,1,22,26,1.5\n"
                             "1,3,20050816T112309,2,40,50,3.75\n";

TEST_F(ApplicationExportTest, WritesTheSeriesInProgressToTheChosenFile) {
    record();
    ChooserSeen seen{1, "", ""};
    answerChooser(file("run"), 0, &seen);
    command("&File/&Export Records...");
    EXPECT_EQ(seen.title, "Export records");
    EXPECT_EQ(seen.filter, "*.csv");
    EXPECT_EQ(content("run.csv"), exported);
    // Exporting does not close the series, as saving would.
    EXPECT_EQ(application.getSession().getOutput().getRecording().getRecordCount(), 3u);
}

// The project's calibration gives the export its world columns, in the frame's unit and sense.
TEST_F(ApplicationExportTest, WritesTheWorldColumnsOfTheProjectsCalibration) {
    WorldFrame& frame = application.getSession().getProject().calibration.frame();
    frame.setUnit("mm");
    frame.setYUp(true);
    record();
    answerChooser(file("world"), 0);
    command("&File/&Export Records...");
    std::istringstream lines(content("world.csv"));
    std::string header;
    std::string first;
    std::string last;
    std::getline(lines, header);
    std::getline(lines, first);
    for (std::string line; std::getline(lines, line);)
        last = line;
    EXPECT_NE(header.find("P1 x [px],P1 y [px],P1 x [mm],P1 y [mm]"), std::string::npos) << header;
    // The default scale, 120 mm for 1600 px; y up from the picture's top corner.
    EXPECT_NE(first.find(",10,10,0.75,-0.75,"), std::string::npos) << first;
    EXPECT_NE(last.find(",40,50,3,-3.75,"), std::string::npos) << last;
}

TEST_F(ApplicationExportTest, AppendsTheExtensionWhateverPatternIsSelected) {
    record();
    // Index 1 is the toolkit's All Files entry, behind the one pattern.
    answerChooser(file("run.txt"), 1);
    command("&File/&Export Records...");
    EXPECT_EQ(content("run.txt.csv"), exported);
}

TEST_F(ApplicationExportTest, OverwritesAFileOnlyWhenTheUserAgrees) {
    record();
    std::ofstream(file("run.csv")) << "kept\n";
    answers = {0};
    answerChooser(file("run.csv"), 0);
    command("&File/&Export Records...");
    EXPECT_EQ(content("run.csv"), "kept\n");
    answers = {1};
    answerChooser(file("run.csv"), 0);
    command("&File/&Export Records...");
    EXPECT_EQ(content("run.csv"), exported);
}

// "Semicolons and decimal commas" in the chooser writes ';' between the fields and ',' as the
// decimal separator; the choice stays for the next export until it is cleared.
TEST_F(ApplicationExportTest, TheChooserOffersSemicolonsAndDecimalCommas) {
    const std::string semicolons = "series;record;time stamp;time [s];x [px];y [px];distance "
                                   "[length unit]\n"
                                   "1;1;20050816T112307;0;10;10;0\n"
                                   "1;2;20050816T112308;1;22;26;1,5\n"
                                   "1;3;20050816T112309;2;40;50;3,75\n";
    record();
    const char* const label = "Semicolons and decimal commas";
    answerChooser(file("comma"), 0, nullptr, {{label, true}});
    command("&File/&Export Records...");
    EXPECT_EQ(content("comma.csv"), semicolons);
    answerChooser(file("again"), 0);
    command("&File/&Export Records...");
    EXPECT_EQ(content("again.csv"), semicolons);
    answerChooser(file("point"), 0, nullptr, {{label, false}});
    command("&File/&Export Records...");
    EXPECT_EQ(content("point.csv"), exported);
}

// "All digits" in the chooser writes the positions and distances with 15 significant digits
// rather than four decimals.
TEST_F(ApplicationExportTest, TheChooserOffersAllDigits) {
    now = time("2005-08-16 11:23:07");
    application.setPoint(Point2D(10, 10));
    now = time("2005-08-16 11:23:08");
    source.point = Point2D(10 + 1.0 / 3.0, 10);
    application.processImage();
    const std::string head = "series,record,time stamp,time [s],x [px],y [px],distance [length "
                             "unit]\n1,1,20050816T112307,0,10,10,0\n";
    answerChooser(file("all"), 0, nullptr, {{"All digits", true}});
    command("&File/&Export Records...");
    EXPECT_EQ(content("all.csv"), head + "1,2,20050816T112308,1,10.3333333333333,10,0.025\n");
    answerChooser(file("four"), 0, nullptr, {{"All digits", false}});
    command("&File/&Export Records...");
    EXPECT_EQ(content("four.csv"), head + "1,2,20050816T112308,1,10.3333,10,0.025\n");
}

TEST_F(ApplicationExportTest, ACancelledChooserWritesNothing) {
    record();
    answerChooser("", 0);
    command("&File/&Export Records...");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory),
                            std::filesystem::directory_iterator()),
              1);
}

// A textured scene that moves and then goes dark: the status line tells how the tracking goes,
// and once the lights are out it says the point is lost, and the view shows the point red where
// it was last seen.
TEST_F(ApplicationVideoTest, TheStatusLineAndTheViewShowATrackedPointAndALostOne) {
    const cv::Size size(160, 120);
    cv::RNG rng(5);
    cv::Mat scene(200, 260, CV_8UC3);
    rng.fill(scene, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(scene, scene, cv::Size(), 2.5);
    cv::normalize(scene, scene, 0, 255, cv::NORM_MINMAX);
    const std::string name = file("lights-out.avi");
    {
        cv::VideoWriter writer(name, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, size, true);
        for (int n = 0; n < 12; ++n)
            writer.write(n < 8 ? cv::Mat(scene(cv::Rect(40 - n, 40, size.width, size.height)))
                               : cv::Mat(size, CV_8UC3, cv::Scalar::all(0)));
    }
    CapturedLog log;
    application.getPlayback().open(name);
    ASSERT_TRUE(application.getPlayback().isPaused());
    ASSERT_EQ(application.getPlayback().getFrameIndex(), 0);
    EXPECT_EQ(application.getWindow().getTrackingStatus(), "");
    application.setPoint(Point2D(80, 60));
    for (int n = 1; n < 8; ++n) {
        application.getPlayback().stepFrame();
        const std::string status = application.getWindow().getTrackingStatus();
        EXPECT_EQ(status.rfind("tracking ", 0), 0u) << status;
        const std::string::size_type match = status.find("/121 points, match ");
        ASSERT_NE(match, std::string::npos) << status;
        EXPECT_GE(std::stod(status.substr(match + 19, 4)), 0.9) << status;
        EXPECT_NE(status.find(", key frame 1"), std::string::npos) << status;
        EXPECT_EQ(view().get().at<cv::Vec3b>(60, 80 + n), cv::Vec3b(0, 255, 0)) << n;
    }
    for (int n = 8; n < 10; ++n)
        application.getPlayback().stepFrame();
    EXPECT_EQ(application.getWindow().getTrackingStatus(), "point lost");
    EXPECT_NE(application.getWindow().getStatusText().find("paused"), std::string::npos);
    EXPECT_EQ(view().get().at<cv::Vec3b>(60, 87), cv::Vec3b(0, 0, 255));
    EXPECT_NE(log.str().find("<Message>The point was lost</Message>"), std::string::npos);
    // A jump ends the following: nothing is tracked, and nothing is drawn as lost.
    application.getPlayback().seekFrame(3);
    EXPECT_EQ(application.getWindow().getTrackingStatus(), "");
    EXPECT_NE(view().get().at<cv::Vec3b>(60, 87), cv::Vec3b(0, 0, 255));
    EXPECT_NE(view().get().at<cv::Vec3b>(60, 83), cv::Vec3b(0, 255, 0));
}

} // namespace
