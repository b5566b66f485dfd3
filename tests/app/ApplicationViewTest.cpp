// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "AlertCapture.h"
#include "DialogTimer.h"
#include "MessageCapture.h"
#include "TempDirectory.h"
#include "app/Application.h"
#include "app/Playback.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "ui/MainWindow.h"

#include <FL/Fl_Menu_Bar.H>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

char programName[] = "odrel";
char* arguments[] = {programName, nullptr};

int answerNothing(const std::string&, const char*, const char*, const char*) {
    return 0;
}

// The program with its default preparation (a threshold "To Zero" at 48, an erosion).
class ApplicationViewTest : public testing::Test {
protected:
    ApplicationViewTest() { Application::setQuestion(answerNothing); }
    ~ApplicationViewTest() override { Application::setQuestion(nullptr); }

    Image& view() { return application.getWindow().getImage(); }
    // Chooses the menu item at path as the user does: a toggle flips before its callback.
    void choose(const char* path) {
        Fl_Menu_Bar& menu = application.getWindow().getMenuBar();
        const Fl_Menu_Item* item = menu.find_item(path);
        ASSERT_NE(item, nullptr) << path;
        menu.picked(item);
    }
    bool isChecked(const char* path) {
        const Fl_Menu_Item* item = application.getWindow().getMenuBar().find_item(path);
        return item && item->value() != 0;
    }
    void showFrame(const cv::Mat& picture) {
        Image frame(picture.clone());
        application.getImage().swap(frame);
        application.processImage();
    }

    AlertCapture alerts;
    MessageCapture messages;
    TempDirectory directory{"odrel-view"};
    DialogTimer timer;
    Application application{1, arguments};
};

constexpr const char* originalPicture = "&View/&Original Picture";

// A frame dark on the left (30, below the threshold) and bright on the right (120).
cv::Mat halves() {
    cv::Mat picture(120, 160, CV_8UC3, cv::Scalar::all(30));
    picture.colRange(80, 160).setTo(cv::Scalar::all(120));
    return picture;
}

// The number of pixels where the view differs from the source frame.
int differing(const cv::Mat& shown, const cv::Mat& source) {
    cv::Mat difference;
    cv::absdiff(shown, source, difference);
    return cv::countNonZero(difference.reshape(1));
}

} // namespace

// With the original picture on, the view shows the frame as it came under the drawing of the
// followed point, where it showed the thresholded frame before; the point is followed as before.
TEST_F(ApplicationViewTest, TheOriginalPictureShowsTheSourceFrameUnderTheDrawing) {
    const cv::Mat source = halves();
    showFrame(source);
    application.setPoint(Point2D(120, 60));
    ASSERT_TRUE(view().hasData());
    EXPECT_FALSE(isChecked(originalPicture));
    // The threshold took the dark half to 0.
    EXPECT_EQ(view().get().at<cv::Vec3b>(10, 5), cv::Vec3b(0, 0, 0));
    Point2D before;
    ASSERT_TRUE(application.getSession().getOutput().getPoint(before));

    choose(originalPicture);
    EXPECT_TRUE(isChecked(originalPicture));
    EXPECT_TRUE(application.getSession().getProject().isOriginalShown());
    ASSERT_EQ(view().get().size(), source.size());
    ASSERT_EQ(view().get().type(), source.type());
    EXPECT_EQ(view().get().at<cv::Vec3b>(10, 5), cv::Vec3b(30, 30, 30));
    // Every pixel is the source's except the point's drawing, which is there.
    EXPECT_EQ(differing(view().get().colRange(0, 80), source.colRange(0, 80)), 0);
    const int drawn = differing(view().get(), source);
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, source.total() / 20);
    const cv::Vec3b atPoint = view().get().at<cv::Vec3b>(60, 120);
    EXPECT_NE(atPoint, cv::Vec3b(120, 120, 120));
    Point2D after;
    ASSERT_TRUE(application.getSession().getOutput().getPoint(after));
    EXPECT_EQ(after.getX(), before.getX());
    EXPECT_EQ(after.getY(), before.getY());

    // The frame the program keeps is still the source; the next frame shows it the same way.
    EXPECT_EQ(cv::norm(application.getImage().get(), source, cv::NORM_INF), 0.0);
    application.processImage();
    EXPECT_EQ(view().get().at<cv::Vec3b>(10, 5), cv::Vec3b(30, 30, 30));

    choose(originalPicture);
    EXPECT_FALSE(application.getSession().getProject().isOriginalShown());
    EXPECT_EQ(view().get().at<cv::Vec3b>(10, 5), cv::Vec3b(0, 0, 0));
}

// The switch is the project's: saved, it comes back checked when the project is opened.
TEST_F(ApplicationViewTest, TheOriginalPictureIsStoredWithTheProject) {
    choose(originalPicture);
    const std::string file = directory.path("view.xml");
    application.setTitle(file);
    choose("&File/&Save Project");
    application.loadProject(directory.path("view.xml"));
    EXPECT_TRUE(application.getSession().getProject().isOriginalShown());
    EXPECT_TRUE(isChecked(originalPicture));
    application.getSession().getProject().setOriginalShown(false);
    application.getSession().save(file);
    application.loadProject(file);
    EXPECT_FALSE(isChecked(originalPicture));
}

class ApplicationProjectVideoTest : public ApplicationViewTest {
protected:
    // Frame n is flat grey of level 60 + 15 n, which the default preparation leaves as it is.
    std::string writeVideo(const std::string& name, int frames) {
        const std::string file = directory.path(name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        cv::VideoWriter writer(file, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(64, 48),
                               true);
        for (int n = 0; n < frames; ++n)
            writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(60 + 15 * n)));
        return file;
    }
    int shownFrameNumber() {
        return static_cast<int>(std::lround((cv::mean(view().get())[0] - 60) / 15));
    }
};

// The project holds the video below its directory by a relative path and the frame it was on;
// opening it again opens the video paused at that frame.
TEST_F(ApplicationProjectVideoTest, OpeningTheProjectReopensItsVideoPausedAtItsFrame) {
    const std::string video = writeVideo("clips/clip.avi", 6);
    application.openFile(video);
    application.getPlayback().seekFrame(3);
    const std::string project = directory.path("with-video.xml");
    application.setTitle(project);
    choose("&File/&Save Project");
    EXPECT_NE(directory.read("with-video.xml").find("<Video>clips/clip.avi</Video>"),
              std::string::npos);
    EXPECT_NE(directory.read("with-video.xml").find("<Frame>3</Frame>"), std::string::npos);

    application.getPlayback().close();
    application.loadProject(project);
    ASSERT_TRUE(application.getPlayback().isVideoOpen());
    EXPECT_TRUE(application.getPlayback().isPaused());
    EXPECT_EQ(application.getPlayback().getFrameIndex(), 3);
    EXPECT_EQ(shownFrameNumber(), 3);
    EXPECT_TRUE(alerts.texts().empty());
}

// A video that is gone is told as a Message and in the status line; the project opens.
TEST_F(ApplicationProjectVideoTest, AVideoThatIsGoneIsToldAndTheProjectStillOpens) {
    const std::string video = writeVideo("gone.avi", 3);
    application.openFile(video);
    const std::string project = directory.path("gone.xml");
    application.setTitle(project);
    application.getSession().getProject().scale.m = 7;
    choose("&File/&Save Project");
    application.getPlayback().close();
    std::filesystem::remove(video);

    application.loadProject(project);
    EXPECT_FALSE(application.getPlayback().isVideoOpen());
    EXPECT_EQ(application.getSession().getProject().scale.m, 7);
    const std::string told =
        "Application - The video \"" + video + "\" cannot be found; the project is open without it";
    const std::vector<std::string> said = messages.messages();
    EXPECT_NE(std::find(said.begin(), said.end(), told), said.end());
    EXPECT_EQ(application.getWindow().getPlaybackStatus(), told);
    EXPECT_TRUE(alerts.texts().empty());
}
