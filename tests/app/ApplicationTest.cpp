// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "AlertCapture.h"
#include "DialogTimer.h"
#include "FltkWait.h"
#include "MenuCommand.h"
#include "MessageCapture.h"
#include "TempDirectory.h"
#include "WidgetTesting.h"
#include "app/Application.h"
#include "app/Project.h"
#include "geometry/Point2D.h"
#include "geometry/Vector2D.h"
#include "imaging/Capture.h"
#include "process/RecordJournalTesting.h"
#include "process/filters/Preparation.h"
#include "process/records/Analysis.h"
#include "process/records/Record.h"
#include "process/records/RecordColumns.h"
#include "process/records/RecordJournal.h"
#include "process/records/Recording.h"
#include "process/records/RecordsCsv.h"
#include "ui/ErrorReport.h"
#include "ui/MainWindow.h"
#include "ui/dialogs/CalibrationDialog.h"
#include "ui/dialogs/MeasuresDialog.h"
#include "ui/dialogs/PreparationDialog.h"
#include "ui/dialogs/ScaleDialog.h"
#include "ui/dialogs/SetupDialog.h"
#include "ui/editors/PreparationEditor.h"
#include "ui/editors/StageEditor.h"
#include "ui/records/RecordsWindow.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Menu_Bar.H>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/version.hpp>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using widget_testing::findWidget;
using widget_testing::findWindow;
using widget_testing::findWindowWith;
using widget_testing::tick;

// A char pointer cannot be set from a string literal, so the name lives in a writable array.
// Together with the null pointer after it, arguments has the shape of main's argv, and the tests
// pass 1 as its count, so no file is named at start.
char programName[] = "odrel";
char* arguments[] = {programName, nullptr};

// Questions of the application, answered and recorded instead of shown.
struct Asked {
    std::string text;
    // The button labels joined with "|", with "(none)" where the question has no third button. The
    // overwrite question, for example, is recorded as "Cancel|Overwrite|(none)", so one string
    // comparison checks both the labels and their order.
    std::string buttons;
};
// Shared by every test of the process and filled by answerQuestion in the order of asking. A
// fixture has to clear it before use, or questions of an earlier test would be counted.
std::vector<Asked> questions;
// A queue: each question takes the number at the front. {1, 0} answers a save question with Save
// and the overwrite question that follows it with Cancel.
std::vector<int> answers;
// Stands in for the toolkit's question box once it is given to Application::setQuestion. The
// number returned is the index of the pressed button, 0 for b0. Queued numbers go back unchecked,
// so a test can also hand the application an answer that no button has.
int answerQuestion(const std::string& text, const char* b0, const char* b1, const char* b2) {
    // The third label may be null, and appending a null pointer to a std::string is undefined,
    // hence the substitute text.
    questions.push_back({text, std::string(b0) + "|" + b1 + "|" + (b2 ? b2 : "(none)")});
    // With nothing queued the answer is the first button. That is Cancel for saving and
    // overwriting, but Discard when a journal is offered, so a test that opens a project with a
    // journal has to queue its answer.
    if (answers.empty())
        return 0;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

// The longest label of the box's widgets: the message of a toolkit message box.
std::string messageOf(Fl_Window& window) {
    // Starts empty and is replaced by strictly longer labels, so boxes without text never win, and
    // a window without a labelled box gives "".
    std::string text;
    // Looks at the window's direct children. A toolkit message box also holds an icon box with a
    // very short label, which loses to the message by length.
    for (int i = 0; i < window.children(); ++i)
        if (auto* box = dynamic_cast<Fl_Box*>(window.child(i)))
            if (box->label() && std::strlen(box->label()) > text.size())
                text = box->label();
    return text;
}

// Presses the button with the label in the shown window that has one; returns the message of
// that window ("" when no window has such a button).
std::string pressButtonOfMessageBox(const char* label) {
    Fl_Window* window = findWindowWith<Fl_Button>(label);
    if (!window)
        return "";
    // Read before the button is pressed, because pressing it closes the box that holds the text.
    const std::string message = messageOf(*window);
    // The lookup cannot fail here: findWindowWith chose this window because the same search, with
    // the same type and label, found a button in it.
    findWidget<Fl_Button>(*window, label)->do_callback();
    return message;
}

// Runs work once the toolkit's event loop runs (in a chooser's or a question box's wait), and
// again every 0.05 s, up to 10 s, until it finds its window: on a loaded machine the window may
// come later than the first look.
std::function<bool()> pendingWork;
// Counts the looks that found nothing. The 200th failure ends the search: 200 looks at 0.05 s make
// the 10 s. A look that succeeds is not counted and sets no further timeout.
int pendingLooks = 0;

// The toolkit's timeouts take a plain function, so the work and the count are kept in variables
// outside it. The work runs first in the condition; when it returns true, the rest is skipped and
// the polling ends.
void lookForWindow(void*) {
    if (!pendingWork() && ++pendingLooks < 200)
        Fl::repeat_timeout(0.05, lookForWindow);
}

// Has to be called before the command that opens the window, because that command does not return
// until its window is answered. One piece of work can be pending at a time; a later call replaces
// an earlier one.
void whenShown(std::function<bool()> work) {
    pendingWork = std::move(work);
    pendingLooks = 0;
    // A look may still be scheduled from an earlier call whose window never came. Without the
    // removal, two timeouts would run the new work, and both would raise the same count.
    Fl::remove_timeout(lookForWindow);
    Fl::add_timeout(0.05, lookForWindow);
}

// Answers the next file chooser: selects the pattern at filterIndex, types name and closes it.
// The chooser's title is written into title.
void answerChooser(const std::string& name, int filterIndex, std::string* title = nullptr) {
    // Captures by value because the work runs after answerChooser has returned, when its
    // parameters are gone. The title is captured as a pointer, so the caller's string has to live
    // until the chooser was answered.
    whenShown([=] {
        Fl_Window* window = findWindowWith<Fl_File_Input>();
        if (!window)
            return false;
        // The toolkit's file chooser is not a window itself; it stores its own address as the user
        // data of the window it creates. That is the way back from the window found to the
        // chooser.
        auto* chooser = static_cast<Fl_File_Chooser*>(window->user_data());
        if (title)
            *title = chooser->label();
        chooser->filter_value(filterIndex);
        chooser->value(name.c_str());
        // Hiding ends the chooser's wait. The caller then reads the value set above; an empty name
        // stands for a chooser that was cancelled.
        chooser->hide();
        return true;
    });
}

// What a TestCapture reports about itself. It is kept outside the capture because the camera owns
// the capture and destroys it, and the tests want the numbers after that.
struct CaptureLog {
    // Counts every call, including those that return no frame and the one that throws.
    int queries = 0;
    bool destroyed = false;
};

// Yields the given frames, then none; throws at the query numbered failAt (0: never).
class TestCapture : public Capture {
public:
    // failAt counts queries from 1. With two frames and failAt 3, both frames are delivered and
    // the next query throws. The log is held by reference, so the test sees the numbers change
    // while the camera runs.
    TestCapture(std::vector<cv::Mat> frames, CaptureLog& log, int failAt = 0)
        : frames(std::move(frames)), log(log), failAt(failAt) {}
    ~TestCapture() override { log.destroyed = true; }
    int getWidth() const override { return 0; }
    int getHeight() const override { return 0; }
    Image queryFrame() override {
        // Counted before the check, so the query that throws is included: with failAt 3 the log
        // stands at 3 after the error. It also means that the count is at least 1 at the
        // comparison, so 0 never matches.
        ++log.queries;
        if (log.queries == failAt)
            throw std::runtime_error("TestCapture::queryFrame - failed");
        // A cv::Mat copy shares its pixels with the source. The clone keeps changes made to a
        // delivered frame away from the stored one, and from other entries of the list that share
        // the same pixels.
        if (next < frames.size())
            return Image(frames[next++].clone());
        // An image without data means that there is no frame now. It is not an error: the camera
        // stays open and goes on asking.
        return Image();
    }

private:
    std::vector<cv::Mat> frames;
    CaptureLog& log;
    int failAt;
    std::size_t next = 0;
};

// cv::Mat takes rows before columns, so the height comes first. All three channels get the same
// value, which lets a test identify a picture by reading a single channel of a single pixel.
cv::Mat filled(int width, int height, int value) {
    return cv::Mat(height, width, CV_8UC3, cv::Scalar::all(value));
}

// Base of most tests here: one real Application whose reports, questions and dialog delays are
// under the test's control. Tests drive it through its menus and then look at the session, the
// view and the recorded questions.
class ApplicationTest : public testing::Test {
protected:
    // Changing the filters is itself a change of the project, so the application starts each test
    // with something unsaved. Tests that open a project therefore queue 2 (Don't Save) first, or
    // save before they begin.
    ApplicationTest() { unfiltered(application); }
    void SetUp() override {
        // The queues outlive a single test, so leftovers of the one before are dropped here,
        // before the answering function is installed.
        questions.clear();
        answers.clear();
        Application::setQuestion(answerQuestion);
    }
    // Null brings back the toolkit's own question box, so the replacement does not reach into
    // tests that don't ask for it.
    void TearDown() override { Application::setQuestion(nullptr); }

    Image& view() { return application.getWindow().getImage(); }
    // Runs the command of the main window's menu item at path, as the user does.
    void command(const char* path) { runCommandOf(application.getWindow().getMenuBar(), path); }

    void loadStill(const cv::Mat& picture) {
        // PNG keeps pixel values exactly, so tests can compare them after the round trip through
        // the file. Each call overwrites the same file, so a second picture arrives under the name
        // of the first.
        const std::string name = directory.path("still.png");
        cv::imwrite(name, picture);
        // Arranged before the command, which blocks inside the chooser until this answer closes
        // it.
        answerChooser(name, 0);
        command("&File/&Open/&Image...");
    }

    // These tests are about the frame flow, not the filters: frames pass the preparation
    // unchanged.
    static Application& unfiltered(Application& application) {
        // Follows the chain from the Recording over the Tracking to the Preparation. The cast is
        // to a reference, so a chain of another order throws std::bad_cast here instead of leaving
        // the filters on unnoticed.
        auto& preparation = dynamic_cast<Preparation&>(
            *application.getSession().getOutput().getRecording().getNext()->getNext());
        // The preparation's three filter slots, 0 to 2, are all switched off. A filter left on in
        // any of them would change the pixel values that the tests compare.
        for (int slot = 0; slot < 3; ++slot)
            preparation.selectFilter(slot, "No Filter");
        return application;
    }

    AlertCapture alerts; // reports of the application, recorded instead of shown
    TempDirectory directory{"odrel-app"};
    DialogTimer timer; // the dialogs' apply, before the application that makes them
    // Declared last, so it is built after the members above and destroyed before them. Reports
    // made while it starts or ends still reach the alert capture, and its files still have their
    // directory.
    Application application{1, arguments};
};

TEST_F(ApplicationTest, IsTheInstanceAndStartsTitledWithTheProgramName) {
    EXPECT_EQ(&Application::instance(), &application);
    EXPECT_STREQ(application.getWindow().label(), "Odrel");
    EXPECT_EQ(application.getWindow().w(), 640);
    // The view starts 640 x 456 under the menu bar, with the slider and the status line below.
    EXPECT_EQ(application.getWindow().h(), 480 + MainWindow::bottomHeight);
    // The 480 pixels above the bottom part hold the menu bar and the view, so the view's 456 leave
    // 24 for the menu bar.
    EXPECT_EQ(application.getWindow().getView().h(), 456);
    // The chain: Output -> Recording -> the application's Tracking -> Preparation.
    Process* source = application.getSession().getOutput().getRecording().getNext();
    // Asserted rather than expected, because the next line goes through this pointer.
    ASSERT_NE(dynamic_cast<Tracking*>(source), nullptr);
    EXPECT_EQ(source->getNext()->getName(), "Preparation");
}

// The application hands a click in the view to its chain, and the current frame, as it came, to
// the Recording: the click starts a series there, seeded at the frame's time.
TEST_F(ApplicationTest, AClickInTheViewStartsASeriesAtTheTimeOfTheCurrentFrame) {
    loadStill(filled(64, 48, 90));
    // A fixed time, far from the moment the test runs. A Record stamped with the current time
    // instead of the frame's would fail the comparison below.
    application.getImage().setTime(boost::posix_time::time_from_string("2026-12-21 13:00:04.920"));
    MessageCapture log;
    // The view reads the pointer, the button and the keys from the toolkit's event variables, so
    // they are set by hand before its handler is called directly.
    Fl::e_x = 100;
    Fl::e_y = 57;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    application.getWindow().getView().handle(FL_PUSH);
    application.getWindow().getView().handle(FL_RELEASE);
    const Recording::Series& series =
        application.getSession().getOutput().getRecording().getCurrentSeries();
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].getTimeStamp(), "20261221T130004.920000");
    // The 64 x 48 picture is shown 608 x 456 from x 16.
    EXPECT_EQ(series[0].getPoint().getX(), 8); // trunc((100 - 16 + 0.5) * 64 / 608)
    // Down, 57.5 * 48 / 456 is 6.05, which gives 6. Across, 84.5 * 64 / 608 is 8.89, so the 8
    // above shows that the position is cut off and not rounded to 9.
    EXPECT_EQ(series[0].getPoint().getY(), 6); // trunc((57 + 0.5) * 48 / 456)
}

// The default scale says that 1600 pixels are 120 units, or 0.075 units a pixel. So 1600 pixels
// become 1600 * 120 / 1600 = 120, and back again 60 units become 60 * 1600 / 120 = 800 pixels.
TEST_F(ApplicationTest, ConvertsBetweenPixelsAndWorldUnitsWithTheDefaultScale) {
    const Vector2D world = application.getSession().getScale().scaleToWCS(Vector2D(1600, 0));
    EXPECT_DOUBLE_EQ(world[0], 120.0);
    EXPECT_DOUBLE_EQ(world[1], 0.0);
    const Vector2D pixels = application.getSession().getScale().scaleToPCS(Vector2D(120, 60));
    EXPECT_DOUBLE_EQ(pixels[0], 1600.0);
    EXPECT_DOUBLE_EQ(pixels[1], 800.0);
    EXPECT_DOUBLE_EQ(application.getSession().getScale().angle, 45.0);
}

struct BadScale {
    double m, n;
};
// Lets GoogleTest name a failing case by its two values instead of printing the bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const BadScale& s) {
    return out << "m " << s.m << " n " << s.n;
}

class ApplicationScaleTest : public ApplicationTest,
                             public testing::WithParamInterface<BadScale> {};

// setScale takes the values without complaint; the conversions are what refuse them, each with its
// own name in the message. The exceptions are caught by hand because the texts are compared, not
// just the type.
TEST_P(ApplicationScaleTest, RefusesAScaleThatIsNotPositive) {
    application.getSession().setScale(GetParam().m, GetParam().n, 45.0);
    try {
        application.getSession().getScale().scaleToWCS(Vector2D(1, 1));
        // Reached when nothing was thrown. It fails the test and leaves it, so a conversion that
        // accepts the scale cannot pass unnoticed.
        FAIL() << "scaleToWCS accepted the scale";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Application::scaleToWCS - Invalid scale value");
    }
    try {
        application.getSession().getScale().scaleToPCS(Vector2D(1, 1));
        FAIL() << "scaleToPCS accepted the scale";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Application::scaleToPCS - Invalid scale value");
    }
}

// One bad value at a time, on either side of the ratio. Not-a-number has a case of its own because
// every ordering comparison with it is false: a check written as m <= 0 would let it through.
INSTANTIATE_TEST_SUITE_P(ZeroNegativeOrNotANumber, ApplicationScaleTest,
                         testing::Values(BadScale{0, 1600}, BadScale{120, 0}, BadScale{-1, 1600},
                                         BadScale{120, -5}, BadScale{std::nan(""), 1600}));

struct Title {
    const char* label;
    const char* fileName;
};
std::ostream& operator<<(std::ostream& out, const Title& t) {
    return out << '"' << t.label << '"';
}

class ApplicationTitleTest : public ApplicationTest, public testing::WithParamInterface<Title> {};

// The window title is where the project's file name is kept, so getFileName has to take it apart
// again.
TEST_P(ApplicationTitleTest, ReadsTheProjectFileNameFromTheTitle) {
    application.getWindow().copy_label(GetParam().label);
    EXPECT_EQ(application.getFileName(), GetParam().fileName);
}

// The name counts only after exactly "Odrel - ". Without the second blank, with a colon or with
// another program name, the default Odrel.xml is returned. When the separator is there and nothing
// follows, the result is the empty name, not the default.
INSTANTIATE_TEST_SUITE_P(Labels, ApplicationTitleTest,
                         testing::Values(Title{"Odrel", "Odrel.xml"},
                                         Title{"Odrel - data/run.xml", "data/run.xml"},
                                         Title{"Odrel -data/run.xml", "Odrel.xml"},
                                         Title{"Odrel: run.xml", "Odrel.xml"},
                                         Title{"Other - run.xml", "Odrel.xml"},
                                         Title{"", "Odrel.xml"}, Title{"Odrel - ", ""}));

TEST_F(ApplicationTest, SetTitleKeepsItsOwnCopyOfTheName) {
    {
        // "overwritten" is shorter than the name, so assign can write into the buffer the string
        // already has. A title that had merely kept the pointer would now show the new text, or
        // memory that is gone once the block ends.
        std::string name = "data/run1.xml";
        application.setTitle(name);
        name.assign("overwritten");
    }
    EXPECT_STREQ(application.getWindow().label(), "Odrel - data/run1.xml");
    EXPECT_EQ(application.getFileName(), "data/run1.xml");
}

TEST_F(ApplicationTest, ProcessesAStillImageOnACopy) {
    loadStill(filled(64, 48, 90));
    ASSERT_TRUE(application.getImage().hasData());
    ASSERT_TRUE(view().hasData());
    // Different addresses with a largest pixel difference of 0 mean equal content in separate
    // memory. Drawing into the view therefore cannot change the frame the application keeps.
    EXPECT_NE(application.getImage().get().data, view().get().data);
    EXPECT_EQ(cv::norm(application.getImage().get(), view().get(), cv::NORM_INF), 0.0);
    const uchar* loaded = application.getImage().get().data;
    application.processImage();
    // Processing again leaves the kept frame in its own buffer, so it can be repeated any number
    // of times from the same unchanged source.
    EXPECT_EQ(application.getImage().get().data, loaded);
    EXPECT_NE(view().get().data, loaded);
}

TEST_F(ApplicationTest, TheZoomIsCarriedAcrossFrames) {
    loadStill(filled(64, 48, 90));
    view().setROI(cv::Rect(10, 5, 20, 15));
    application.processImage();
    EXPECT_EQ(view().getROI(), cv::Rect(10, 5, 20, 15));
    Image next(filled(64, 48, 30));
    // Puts the next frame straight into the application, as a running source would. Going through
    // the Open command would not do here, because opening a picture drops the zoom.
    application.getImage().swap(next);
    application.processImage();
    EXPECT_EQ(view().getROI(), cv::Rect(10, 5, 20, 15));
    // The 30 proves that the second frame was processed; the unchanged zoom alone would also be
    // seen if nothing had happened.
    EXPECT_EQ(view().get().at<cv::Vec3b>(0, 0)[0], 30);
}

TEST_F(ApplicationTest, AZoomOutsideAFrameOfAnotherSizeIsDropped) {
    loadStill(filled(64, 48, 90));
    // This zoom reaches to x 60 and y 45. The next frame is 32 x 24, so the rectangle lies outside
    // it and the whole new frame is shown instead.
    view().setROI(cv::Rect(40, 30, 20, 15));
    Image smaller(filled(32, 24, 30));
    application.getImage().swap(smaller);
    application.processImage();
    EXPECT_EQ(view().getROI(), cv::Rect(0, 0, 32, 24));
}

TEST_F(ApplicationTest, OpeningAnImageDropsTheZoomOfThePreviousPicture) {
    loadStill(filled(64, 48, 90));
    // The second picture has the same size, so this zoom would still fit in it. That it is gone
    // shows that opening drops it, not the check of the size.
    view().setROI(cv::Rect(10, 5, 20, 15));
    loadStill(filled(64, 48, 20));
    EXPECT_EQ(view().getROI(), cv::Rect(0, 0, 64, 48));
    EXPECT_EQ(view().get().at<cv::Vec3b>(0, 0)[0], 20);
}

TEST_F(ApplicationTest, AChooserThatIsCancelledOpensNothing) {
    answerChooser("", 0);
    command("&File/&Open/&Image...");
    EXPECT_FALSE(application.getImage().hasData());
    EXPECT_FALSE(view().hasData());
}

TEST_F(ApplicationTest, AnImageThatCannotBeReadLeavesEverythingAsItWas) {
    loadStill(filled(64, 48, 90));
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the chooser names it.
    std::ofstream(directory.path("bad.jpg")) << "not a picture";
    CaptureLog log;
    // A camera that delivers nothing cannot change the view. Whatever the view shows afterwards is
    // then the result of the failed opening alone.
    application.getCamera().open(std::make_unique<TestCapture>(std::vector<cv::Mat>{}, log));
    answerChooser(directory.path("bad.jpg"), 0);
    command("&File/&Open/&Image...");
    ASSERT_EQ(alerts.texts().size(), 1u);
    EXPECT_EQ(alerts.texts()[0], "Image - C'tor failed");
    // The picture has to be read before the camera is closed: a file that fails must not cost the
    // user the running source.
    EXPECT_TRUE(application.getCamera().isOpen());
    EXPECT_FALSE(log.destroyed);
    // The camera gave no frame, so the view still shows the picture.
    ASSERT_TRUE(view().hasData());
    EXPECT_EQ(view().get().at<cv::Vec3b>(0, 0)[0], 90);
}

TEST_F(ApplicationTest, TheImageMenuReportsAnUnreadableFileAndGoesOn) {
    std::ofstream(directory.path("bad.jpg")) << "not a picture";
    Fl_Menu_Bar& menu = application.getWindow().getMenuBar();
    const Fl_Menu_Item* item = menu.find_item("&File/&Open/&Image...");
    ASSERT_NE(item, nullptr);
    answerChooser(directory.path("bad.jpg"), 0);
    menu.picked(item);
    ASSERT_EQ(alerts.texts().size(), 1u);
    EXPECT_EQ(alerts.texts()[0], "Image - C'tor failed");
}

// A picture whose header states more pixels than the limit is refused before it is decoded, and
// the view keeps what it showed.
TEST_F(ApplicationTest, AHugePictureIsRefusedAndThePreviousOneStays) {
    loadStill(filled(64, 48, 90));
    // The length is given because the literal contains zero bytes, at which a string built from
    // the pointer alone would end.
    std::string header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x75\x30\0\0\x75\x30\x08\x02\0\0\0", 29);
    directory.write("huge.png", header);
    answerChooser(directory.path("huge.png"), 0);
    Fl_Menu_Bar& menu = application.getWindow().getMenuBar();
    menu.picked(menu.find_item("&File/&Open/&Image..."));
    ASSERT_EQ(alerts.texts().size(), 1u);
    EXPECT_EQ(alerts.texts()[0], "Image - The picture is larger than 67108864 pixels");
    ASSERT_TRUE(view().hasData());
    EXPECT_EQ(view().get().at<cv::Vec3b>(0, 0)[0], 90);
}

// A 16-bit picture is measured on 8 bits spread over its own range, and the log says so.
TEST_F(ApplicationTest, ASixteenBitPictureIsShownConvertedWithAMessage) {
    // Two levels, so the conversion can be followed by hand: the lowest value, 1000, becomes 0,
    // and the highest, 3000, in the left half, becomes 255.
    cv::Mat deep(48, 64, CV_16UC1, cv::Scalar(1000));
    deep(cv::Rect(0, 0, 32, 48)).setTo(3000);
    const std::string name = directory.path("deep.png");
    ASSERT_TRUE(cv::imwrite(name, deep));
    MessageCapture log;
    application.openFile(name);
    ASSERT_TRUE(view().hasData());
    EXPECT_EQ(view().get().depth(), CV_8U);
    // Column 0 lies in the left half with 3000, column 63 in the right half with 1000. The picture
    // stays single-channel, so the pixels are read as single bytes.
    EXPECT_EQ(view().get().at<unsigned char>(0, 0), 255);
    EXPECT_EQ(view().get().at<unsigned char>(0, 63), 0);
    // The message is searched for rather than expected at a fixed place, so other messages logged
    // during the opening do not matter.
    const auto messages = log.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Image - 16-bit picture converted to 8 bits: values 1000 to 3000 became "
                        "0 to 255"),
              messages.end());
}

TEST_F(ApplicationTest, OpeningAnImageStopsTheCamera) {
    CaptureLog log;
    application.getCamera().open(std::make_unique<TestCapture>(std::vector<cv::Mat>{}, log));
    loadStill(filled(64, 48, 90));
    EXPECT_FALSE(application.getCamera().isOpen());
    EXPECT_TRUE(log.destroyed);
    // Noted after the camera was closed. That the count stands still while events run for another
    // 0.1 s shows that no idle callback is asking any more.
    const int queries = log.queries;
    runEventsFor(0.1);
    EXPECT_EQ(log.queries, queries);
}

TEST_F(ApplicationTest, TheCameraIdleCallbackShowsFramesAndKeepsTheLastWhenThereAreNoMore) {
    CaptureLog log;
    application.getCamera().open(std::make_unique<TestCapture>(
        std::vector<cv::Mat>{filled(64, 48, 10), filled(64, 48, 20), filled(64, 48, 30)}, log));
    runEventsFor(0.2);
    // Three queries deliver the frames, and a fourth or later one came back empty. The view keeps
    // the frame with 30, nothing is reported and the camera stays open.
    EXPECT_GT(log.queries, 3); // it keeps asking after the frames ran out
    ASSERT_TRUE(view().hasData());
    EXPECT_EQ(view().get().at<cv::Vec3b>(0, 0)[0], 30);
    EXPECT_TRUE(alerts.texts().empty());
    EXPECT_TRUE(application.getCamera().isOpen());
}

TEST_F(ApplicationTest, CameraFramesAreProcessedWithTheZoomCarriedOverAndKeptAsTheyCame) {
    CaptureLog log;
    std::vector<cv::Mat> frames;
    // Each frame is filled with its own index, so the value in the view tells which frame is
    // shown. Fifty are more than the eleven passes of the loop below can use up.
    for (int i = 0; i < 50; ++i)
        frames.push_back(filled(64, 48, i));
    application.getCamera().open(std::make_unique<TestCapture>(frames, log));
    Fl::wait(0); // one pass of the loop takes one frame
    ASSERT_TRUE(view().hasData());
    // Set after the first frame, number 0, was shown. Ten further passes take frames 1 to 10, so
    // the zoom has to survive ten changes of the picture, and the last value seen is 10.
    view().setROI(cv::Rect(8, 8, 16, 16));
    for (int i = 0; i < 10; ++i)
        Fl::wait(0);
    EXPECT_EQ(view().getROI(), cv::Rect(8, 8, 16, 16));
    EXPECT_EQ(view().get().at<cv::Vec3b>(0, 0)[0], 10);
    // The processed frame went to the view; the application keeps the frame as it came, so
    // that a click processes that frame again, not the view's picture.
    ASSERT_TRUE(application.getImage().hasData());
    EXPECT_EQ(application.getImage().get().at<cv::Vec3b>(0, 0)[0], 10);
    EXPECT_NE(application.getImage().get().data, view().get().data);
}

TEST_F(ApplicationTest, AnErrorWithACameraFrameIsReportedOnceAndStopsTakingFrames) {
    CaptureLog log;
    application.getCamera().open(std::make_unique<TestCapture>(
        std::vector<cv::Mat>{filled(64, 48, 10), filled(64, 48, 20)}, log, 3));
    runEventsFor(0.2);
    // Two frames and the query that threw. Another attempt during the 0.2 s would have raised the
    // count and added a second alert.
    EXPECT_EQ(log.queries, 3);
    ASSERT_EQ(alerts.texts().size(), 1u);
    EXPECT_EQ(alerts.texts()[0], "TestCapture::queryFrame - failed");
    EXPECT_EQ(view().get().at<cv::Vec3b>(0, 0)[0], 20);
    // Opening the camera again takes frames again.
    CaptureLog again;
    application.getCamera().open(
        std::make_unique<TestCapture>(std::vector<cv::Mat>{filled(64, 48, 70)}, again));
    runEventsFor(0.1);
    // The capture that failed is kept until the camera is opened again; the new one then takes its
    // place.
    EXPECT_TRUE(log.destroyed);
    EXPECT_GT(again.queries, 1);
    EXPECT_EQ(view().get().at<cv::Vec3b>(0, 0)[0], 70);
}

TEST_F(ApplicationTest, OpeningTheCameraAgainReplacesTheOpenOne) {
    CaptureLog first;
    CaptureLog second;
    application.getCamera().open(std::make_unique<TestCapture>(std::vector<cv::Mat>{}, first));
    application.getCamera().open(std::make_unique<TestCapture>(std::vector<cv::Mat>{}, second));
    EXPECT_TRUE(first.destroyed);
    // Noted after the second opening, so any later query of the first capture would show as a
    // difference.
    const int before = first.queries;
    // One idle callback: each pass of the loop asks the open camera once.
    for (int i = 0; i < 5; ++i)
        Fl::wait(0);
    EXPECT_EQ(first.queries, before);
    // Five passes give five queries. An idle callback installed a second time by the second
    // opening would make them ten.
    EXPECT_EQ(second.queries, 5);
}

TEST_F(ApplicationTest, SetPointPassesThePointOnAndProcessesTheFrameAgain) {
    loadStill(filled(64, 48, 90));
    // Swapping with an empty temporary clears the view and leaves the application's frame alone. A
    // picture in the view afterwards can then come only from processing that frame again.
    Image().swap(view());
    application.setPoint(Point2D(10, 20));
    EXPECT_TRUE(view().hasData());
}

struct Entry {
    const char* path;
    // The toolkit's number for the shortcut: the key with its modifier bits added. 0x40067 for Go
    // to Frame is FL_CTRL + 'g', and 0x5006f for Video is FL_CTRL + FL_SHIFT + 'o'. 0 means that
    // the entry has none.
    int shortcut;
    bool divider;
};

TEST_F(ApplicationTest, BuildsEveryMenuEntryWithItsShortcut) {
    const std::vector<Entry> expected{
        {"&File/&New Project", 0x4006e, false},
        {"&File/&Open", 0, true},
        {"&File/&Open/&Capture...", 0x4006f, false},
        {"&File/&Open/&Video...", 0x5006f, false},
        {"&File/&Open/&Stream...", 0, false},
        {"&File/&Open/&Image...", 0x40069, true},
        {"&File/&Open/&Project...", 0x40070, false},
        {"&File/&Save Project", 0x40073, false},
        {"&File/&Save Project As...", 0x50073, true},
        {"&File/&Export Records...", 0x40065, false},
        {"&File/&Quit", 0, false},
        {"&Video/&Pause or Resume", ' ', false},
        {"&Video/&Step Forward", FL_Right, false},
        {"&Video/Step &Back", FL_Left, false},
        {"&Video/Go to S&tart", FL_Home, false},
        {"&Video/Go to &End", FL_End, false},
        {"&Video/&Go to Frame...", 0x40067, true},
        {"&Video/&As Fast As Possible", 0x40066, false},
        {"&Video/&Undo Track Change", 0x4007a, false},
        {"&View/&Records...", 0x40072, false},
        {"&View/&Original Picture", 0, false},
        {"&Setup/&General...", 0, false},
        {"&Setup/&Scale...", 0, false},
        {"&Setup/Processes", 0, false},
        {"&Setup/Processes/&Preparation...", 0, false},
        {"&Setup/Processes/&Tracking...", 0, false},
        {"&Setup/Processes/&Recording...", 0, false},
        {"&Setup/Processes/&Output...", 0, false},
        {"&Setup/&Measures...", 0, false},
        {"&Setup/&Calibration...", 0, false},
        {"&Setup/&Remove Point", FL_Delete, false},
        {"&Setup/Calibrate C&amera...", 0, false},
        {"&Help/&Getting Started...", 0, false},
        {"&Help/&About...", 0, false},
    };
    Fl_Menu_Bar& menu = application.getWindow().getMenuBar();
    std::vector<std::string> paths;
    // The toolkit stores the whole menu as one flat array in which submenus follow their heading
    // and end with an item without a label, so one loop visits every level.
    for (int i = 0; i < menu.size(); ++i) {
        const Fl_Menu_Item& item = menu.menu()[i];
        char path[256];
        // Skips the end marks, which have no label, and the headings of the menu bar, whose path
        // has no slash. Headings of inner submenus, such as &File/&Open, do have one and are
        // checked like entries. item_pathname returns 0 when it found the item and the path fits
        // the buffer.
        if (item.label() && menu.item_pathname(path, sizeof path, &item) == 0 && path[0] == '&' &&
            std::strchr(path, '/')) {
            paths.push_back(path);
            const auto entry = std::find_if(expected.begin(), expected.end(),
                                            [&](const Entry& e) { return paths.back() == e.path; });
            // Catches an entry that the table lacks and names it. The comparison of the two lists
            // after the loop catches the opposite, entries that are missing or in another order.
            ASSERT_NE(entry, expected.end()) << path;
            EXPECT_EQ(item.shortcut(), entry->shortcut) << path;
            EXPECT_EQ((item.flags & FL_MENU_DIVIDER) != 0, entry->divider) << path;
        }
    }
    std::vector<std::string> wanted;
    for (const Entry& e : expected)
        wanted.push_back(e.path);
    EXPECT_EQ(paths, wanted);
    EXPECT_EQ(menu.find_item("&Info/&About..."), nullptr);
}

TEST_F(ApplicationTest, TheProcessesEntriesSetUpTheStagesInnermostFirst) {
    Fl_Menu_Bar& menu = application.getWindow().getMenuBar();
    Process* output = &application.getSession().getOutput();
    Process* recording = output->getNext();
    Process* tracking = recording->getNext();
    Process* preparation = tracking->getNext();
    // Each entry carries the address of the stage it sets up as its user data. These addresses
    // have to be set anew whenever a project replaces the chain.
    EXPECT_EQ(menu.find_item("&Setup/Processes/&Preparation...")->user_data(), preparation);
    EXPECT_EQ(menu.find_item("&Setup/Processes/&Tracking...")->user_data(), tracking);
    EXPECT_EQ(menu.find_item("&Setup/Processes/&Recording...")->user_data(), recording);
    EXPECT_EQ(menu.find_item("&Setup/Processes/&Output...")->user_data(), output);
    const Fl_Menu_Item* first = menu.find_item("&Setup/Processes/&Preparation...");
    const Fl_Menu_Item* last = menu.find_item("&Setup/Processes/&Output...");
    // Both pointers point into the same menu array, so the smaller address is the entry that
    // stands higher in the menu.
    EXPECT_LT(first, last);
}

// The Setup/Processes entry of a stage, and the stage it sets up.
const Fl_Menu_Item& processesEntry(Application& application, const std::string& name) {
    const std::string path = "&Setup/Processes/&" + name + "...";
    const Fl_Menu_Item* item = application.getWindow().getMenuBar().find_item(path.c_str());
    // A reference cannot say that nothing was found. The exception carries the path, and
    // GoogleTest reports it as a failure of the test that asked.
    if (!item)
        throw std::logic_error("no entry " + path);
    return *item;
}

Process& stageOf(const Fl_Menu_Item& entry) {
    // User data is a plain void pointer and carries no type. The cast is right because what the
    // entries hold is the address of a Process, whichever kind of stage it is.
    return *static_cast<Process*>(entry.user_data());
}

TEST_F(ApplicationTest, TheProcessesEntriesShowTheStagesDialogsMadeOnFirstUse) {
    Fl_Menu_Bar& menu = application.getWindow().getMenuBar();
    for (const char* name : {"Preparation", "Tracking", "Recording", "Output"}) {
        SCOPED_TRACE(name);
        const Fl_Menu_Item& entry = processesEntry(application, name);
        // Nothing has been made yet, neither the editor nor its window. Both come into being with
        // the first use of the entry.
        EXPECT_EQ(application.getEditors().findEditor(stageOf(entry)), nullptr);
        EXPECT_EQ(widget_testing::findWindow(name), nullptr);
        entry.do_callback(&menu);
        const StageEditor* editor = application.getEditors().findEditor(stageOf(entry));
        EXPECT_NE(editor, nullptr);
        Fl_Window* dialog = widget_testing::findWindow(name);
        ASSERT_NE(dialog, nullptr);
        dialog->hide();
        entry.do_callback(&menu);
        // The same address again: hiding the window keeps the editor, and using the entry again
        // shows the existing dialog with its state instead of making a second one.
        EXPECT_EQ(application.getEditors().findEditor(stageOf(entry)), editor);
        EXPECT_EQ(widget_testing::findWindow(name), dialog);
        dialog->hide();
    }
    EXPECT_TRUE(alerts.texts().empty());
}

TEST_F(ApplicationTest, TheOpenPreparationDialogListsTheChannelsOfEveryFrameShown) {
    loadStill(cv::Mat(30, 40, CV_8UC3, cv::Scalar(10, 20, 30)));
    Fl_Menu_Bar& menu = application.getWindow().getMenuBar();
    const Fl_Menu_Item& entry = processesEntry(application, "Preparation");
    entry.do_callback(&menu);
    auto* editor =
        dynamic_cast<PreparationEditor*>(application.getEditors().findEditor(stageOf(entry)));
    ASSERT_NE(editor, nullptr);
    PreparationDialog& dialog = *editor->getDialog();
    dialog.cancelApply();
    EXPECT_EQ(widget_testing::choiceLabels(dialog.getChannelChoice()),
              (std::vector<std::string>{"BGR", "B", "G", "R"}));
    // Loaded while the dialog is open. A picture with one channel replaces the list of BGR, B, G
    // and R by GRAY, without the dialog being opened again.
    loadStill(cv::Mat(30, 40, CV_8UC1, cv::Scalar(90)));
    EXPECT_EQ(widget_testing::choiceLabels(dialog.getChannelChoice()),
              (std::vector<std::string>{"GRAY"}));
    dialog.hide();
}

TEST_F(ApplicationTest, OpeningAProjectFreesTheEditorsOfTheStagesItReplaces) {
    Fl_Menu_Bar& menu = application.getWindow().getMenuBar();
    processesEntry(application, "Output").do_callback(&menu);
    ASSERT_NE(widget_testing::findWindow("Output"), nullptr);
    const std::string file = directory.path("editors.xml");
    ASSERT_TRUE(application.getSession().save(file));
    // Called directly, so no chooser and no question are involved. It replaces the chain, and the
    // editors of the old stages have to go with it, since they would otherwise act on stages that
    // no longer exist.
    application.loadProject(file);
    // Nobody hid this window: it is gone because its editor was freed with the old Output.
    EXPECT_EQ(widget_testing::findWindow("Output"), nullptr);
    const Fl_Menu_Item& entry = processesEntry(application, "Output");
    // The entry already carries the new Output, but that stage has no editor until the entry is
    // used.
    EXPECT_EQ(&stageOf(entry), &application.getSession().getOutput());
    EXPECT_EQ(application.getEditors().findEditor(application.getSession().getOutput()), nullptr);
    entry.do_callback(&menu);
    EXPECT_NE(application.getEditors().findEditor(application.getSession().getOutput()), nullptr);
    ASSERT_NE(widget_testing::findWindow("Output"), nullptr);
    widget_testing::findWindow("Output")->hide();
    EXPECT_TRUE(alerts.texts().empty());
}

struct Choice {
    const char* typed;
    int filterIndex;
    const char* endsWith;
};
std::ostream& operator<<(std::ostream& out, const Choice& c) {
    return out << c.typed << " pattern " << c.filterIndex;
}

class ApplicationChooserTest : public ApplicationTest,
                               public testing::WithParamInterface<Choice> {};

TEST_P(ApplicationChooserTest, ANameWithoutExtensionGetsTheSelectedPatternsOne) {
    answerChooser(directory.path(GetParam().typed), GetParam().filterIndex);
    const std::string chosen = application.getChoosers().chooseProjectFile("Save project file");
    // The slash makes the comparison cover the whole file name, so that an ending of "run" cannot
    // be met by a longer name that happens to end the same way.
    const std::string ending = std::string("/") + GetParam().endsWith;
    // Sizes are unsigned, so the subtraction below would wrap around for a shorter name, such as
    // the empty one of a cancelled chooser.
    ASSERT_GE(chosen.size(), ending.size());
    EXPECT_EQ(chosen.substr(chosen.size() - ending.size()), ending) << chosen;
}

// Patterns 0 to 2 add .xml, .txt and .bin, and pattern 3 adds nothing. An extension that was typed
// stays, even one that differs from the selected pattern: run.xml with pattern 2 is still run.xml.
INSTANTIATE_TEST_SUITE_P(Names, ApplicationChooserTest,
                         testing::Values(Choice{"run", 0, "run.xml"}, Choice{"run", 1, "run.txt"},
                                         Choice{"run", 2, "run.bin"},
                                         Choice{"run", 3, "run"}, // All Files
                                         Choice{"run.dat", 1, "run.dat"},
                                         Choice{"run.xml", 2, "run.xml"}));

TEST_F(ApplicationTest, TheImageChooserUsesItsOwnPatterns) {
    answerChooser(directory.path("picture"), 1);
    const std::string chosen = application.getChoosers().chooseImageFile("Open an image file");
    // 12 is the length of "/picture.png". Index 1 means .png here, while it means .txt in the
    // project chooser.
    EXPECT_EQ(chosen.substr(chosen.size() - 12), "/picture.png");
}

TEST_F(ApplicationTest, TheProjectChooserShowsTheTitleOfEachUse) {
    std::string title;
    answerChooser("", 0, &title);
    application.getChoosers().chooseProjectFile("Open a project file");
    EXPECT_EQ(title, "Open a project file");
    answerChooser("", 0, &title);
    application.getChoosers().chooseProjectFile("Save project file");
    EXPECT_EQ(title, "Save project file");
    // The first title once more. The change there and back shows that the title is set at each use
    // and not just when the chooser is made.
    answerChooser("", 0, &title);
    application.getChoosers().chooseProjectFile("Open a project file");
    EXPECT_EQ(title, "Open a project file");
}

TEST_F(ApplicationTest, SaveProjectAsTitlesTheWindowWithTheChosenName) {
    answerChooser(directory.path("run"), 1);
    command("&File/&Save Project As...");
    // The typed name has no extension; pattern 1 makes it run.txt, and that completed name is the
    // one the title carries.
    EXPECT_EQ(application.getFileName(), directory.path("run.txt"));
}

TEST_F(ApplicationTest, AskForOverwritingGoesAheadWithoutAskingForANewFile) {
    // 1 is also what the Overwrite button returns, so callers can treat a free name and a
    // confirmed one alike.
    EXPECT_EQ(application.getSession().askForOverwriting(directory.path("new.xml")), 1);
    EXPECT_TRUE(questions.empty());
}

class ApplicationOverwriteTest : public ApplicationTest, public testing::WithParamInterface<int> {};

TEST_P(ApplicationOverwriteTest, AsksBeforeOverwritingAnExistingFile) {
    // The percent sign would be taken for a conversion if the question were used as a format
    // string. The text compared below has to contain the name unchanged, and without its
    // directory.
    std::ofstream(directory.path("a%sb.xml")) << "x";
    answers = {GetParam()};
    EXPECT_EQ(application.getSession().askForOverwriting(directory.path("a%sb.xml")), GetParam());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "The file \"a%sb.xml\" already exists.\nOverwrite it?");
    EXPECT_EQ(questions[0].buttons, "Cancel|Overwrite|(none)");
}

INSTANTIATE_TEST_SUITE_P(Answers, ApplicationOverwriteTest, testing::Values(0, 1));

TEST_F(ApplicationTest, AnOverwriteAnswerOutsideTheButtonsIsAnError) {
    std::ofstream(directory.path("a.xml")) << "x";
    // One number below the buttons and one above them. Neither may be taken for an agreement to
    // overwrite.
    for (int answer : {-1, 3}) {
        answers = {answer};
        try {
            application.getSession().askForOverwriting(directory.path("a.xml"));
            FAIL() << answer;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Application::askForOverwriting - Invalid Choice");
        }
    }
}

TEST_F(ApplicationTest, TheToolkitsQuestionBoxShowsTheTextAsItStands) {
    // Here the real box is under test, so the replacement installed by SetUp is taken away again.
    Application::setQuestion(nullptr);
    std::ofstream(directory.path("100%d.xml")) << "x";
    std::string shown;
    // The lambda writes to a local variable by reference. That works because the question below
    // waits inside the toolkit's loop and does not return before the button was pressed. An empty
    // text means that the box is not there yet and asks for another look.
    whenShown([&shown] {
        shown = pressButtonOfMessageBox("Overwrite");
        return !shown.empty();
    });
    EXPECT_EQ(application.getSession().askForOverwriting(directory.path("100%d.xml")), 1);
    EXPECT_EQ(shown, "The file \"100%d.xml\" already exists.\nOverwrite it?");
}

TEST_F(ApplicationTest, AboutNamesTheProgramAndItsVersionFirst) {
    std::string shown;
    whenShown([&shown] {
        shown = pressButtonOfMessageBox("Close");
        return !shown.empty();
    });
    command("&Help/&About...");
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "Odrel V0.9");
    EXPECT_GT(shown.size(), std::string("Odrel V0.9\n").size());
    const std::string fltk = "FLTK " + std::to_string(FL_MAJOR_VERSION) + "." +
                             std::to_string(FL_MINOR_VERSION) + "." +
                             std::to_string(FL_PATCH_VERSION);
    std::string boost = std::string("Boost ") + BOOST_LIB_VERSION;
    // Boost writes its version with an underscore between the numbers, while the box shows a dot.
    boost[boost.find('_')] = '.';
    for (const std::string& library : {fltk, "OpenCV " + cv::getVersionString(), boost})
        EXPECT_NE(shown.find(library), std::string::npos) << library << " in " << shown;
}

// The text names the keys of the menus' own shortcuts.
TEST_F(ApplicationTest, GettingStartedNamesTheStepsAndTheKeys) {
    std::string shown;
    int width = 0;
    whenShown([&shown, &width] {
        // Measured before the button is pressed, as the window has no meaning once the box is
        // closed.
        if (Fl_Window* box = findWindowWith<Fl_Button>("Close"))
            width = box->w();
        shown = pressButtonOfMessageBox("Close");
        return !shown.empty();
    });
    command("&Help/&Getting Started...");
    for (const char* step :
         {"Open", "Click", "Shift+click", "Delete", "dragged", "Measures", "recorded", "Export"})
        EXPECT_NE(shown.find(step), std::string::npos) << step << " in " << shown;
    // It fits a small screen: it was 1409 pixels wide, its button off a 1280-pixel screen.
    EXPECT_GT(width, 0);
    EXPECT_LE(width, 800);
    // Each row ties three things together: the menu entry, the name of its key in the help text
    // and its actual shortcut. Changing a key in the menu without changing the text fails here.
    const struct {
        const char* path;
        const char* key;
        int shortcut;
    } keys[] = {{"&Video/&Pause or Resume", "Space", ' '},
                {"&Video/&Step Forward", "Right", FL_Right},
                {"&Video/Step &Back", "Left", FL_Left},
                {"&Video/Go to S&tart", "Home", FL_Home},
                {"&Video/Go to &End", "End", FL_End},
                {"&Video/&Go to Frame...", "Ctrl+G", FL_CTRL + 'g'},
                {"&Video/&As Fast As Possible", "Ctrl+F", FL_CTRL + 'f'},
                {"&File/&Export Records...", "Ctrl+E", FL_CTRL + 'e'},
                {"&View/&Records...", "Ctrl+R", FL_CTRL + 'r'},
                {"&File/&Open/&Image...", "Ctrl+I", FL_CTRL + 'i'},
                {"&File/&Open/&Video...", "Ctrl+Shift+O", FL_CTRL + FL_SHIFT + 'o'}};
    Fl_Menu_Bar& menu = application.getWindow().getMenuBar();
    for (const auto& key : keys) {
        EXPECT_NE(shown.find(key.key), std::string::npos) << key.key << " in " << shown;
        const Fl_Menu_Item* item = menu.find_item(key.path);
        ASSERT_NE(item, nullptr) << key.path;
        EXPECT_EQ(item->shortcut(), key.shortcut) << key.path;
    }
}

TEST_F(ApplicationTest, NothingRecordedNeedsNoSaving) {
    // The fixture's application has its filters changed: a new one starts with nothing unsaved.
    Application started(1, arguments);
    // 2 means going on without saving, the same number as the Don't Save button. 0 stands for
    // staying and 1 for data that was saved.
    EXPECT_EQ(started.askForSaving(), 2);
    EXPECT_TRUE(questions.empty());
}

// An application whose recording holds data that is not saved yet.
class UnsavedApplication : public Application {
public:
    UnsavedApplication() : Application(1, arguments) {}

protected:
    // Replaces the real comparison, so the prompt appears without anything having to be recorded
    // or changed first.
    bool hasUnsavedData() override { return true; }
};

class ApplicationSavingTest : public ApplicationTest {
protected:
    // Made on first use, when SetUp has already installed the answering function, and kept beside
    // the fixture's own application.
    UnsavedApplication& unsaved() {
        if (!other)
            other = std::make_unique<UnsavedApplication>();
        return *other;
    }
    void TearDown() override {
        // Destroyed before the base class takes the answering function away, and before the
        // fixture's own members go.
        other.reset();
        ApplicationTest::TearDown();
    }
    std::unique_ptr<UnsavedApplication> other;
};

struct SavingAnswer {
    int answer;
    int result;
};
std::ostream& operator<<(std::ostream& out, const SavingAnswer& a) {
    return out << "answer " << a.answer;
}

class ApplicationSavingAnswerTest : public ApplicationSavingTest,
                                    public testing::WithParamInterface<SavingAnswer> {};

TEST_P(ApplicationSavingAnswerTest, AsksWhetherToSaveTheRecording) {
    // Gives a save a target inside the test's directory. Without it the title would name the
    // default Odrel.xml in the working directory.
    unsaved().setTitle(directory.path("run.xml"));
    answers = {GetParam().answer};
    EXPECT_EQ(unsaved().askForSaving(), GetParam().result);
    ASSERT_GE(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "There is unsaved project data.\nSave now?");
    EXPECT_EQ(questions[0].buttons, "Cancel|Save|Don't Save");
}

INSTANTIATE_TEST_SUITE_P(Answers, ApplicationSavingAnswerTest,
                         testing::Values(SavingAnswer{0, 0}, SavingAnswer{1, 1},
                                         SavingAnswer{2, 2}));

TEST_F(ApplicationSavingTest, SaveWritesTheProjectUnderTheNameInTheTitle) {
    unsaved().setTitle(directory.path("run.xml"));
    answers = {1};
    EXPECT_EQ(unsaved().askForSaving(), 1);
    EXPECT_TRUE(std::filesystem::exists(directory.path("run.xml")));
}

TEST_F(ApplicationSavingTest, SaveCountsOnlyWhenTheFileWasWritten) {
    // A title naming a file of none of the three kinds cannot be saved: the answer is Cancel,
    // and the error is thrown to the caller's report.
    unsaved().setTitle(directory.path("run.dat"));
    answers = {1};
    EXPECT_THROW(unsaved().askForSaving(), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(directory.path("run.dat")));
}

TEST_F(ApplicationSavingTest, SaveAsksToOverwriteAnExistingProject) {
    std::ofstream(directory.path("run.xml")) << "x";
    unsaved().setTitle(directory.path("run.xml"));
    // Save first, then Cancel when asked about the existing file. The result is 0, as if the first
    // question had been cancelled, so a caller does not go on and lose what was not written.
    answers = {1, 0};
    EXPECT_EQ(unsaved().askForSaving(), 0);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].text, "The file \"run.xml\" already exists.\nOverwrite it?");
}

TEST_F(ApplicationSavingTest, ASavingAnswerOutsideTheButtonsIsAnError) {
    // The question has three buttons, 0 to 2, so 3 is the first number that belongs to none.
    answers = {3};
    try {
        unsaved().askForSaving();
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Application::askForSaving - Invalid Choice");
    }
}

TEST_F(ApplicationSavingTest, RunShowsTheWindowAgainWhenTheSavePromptIsCancelled) {
    UnsavedApplication& app = unsaved();
    // The first quit is cancelled, and run has to show the window again. The second quit is
    // answered with Don't Save and ends the program.
    answers = {0, 2};
    // Quit whenever the main window is shown.
    struct Quitter {
        // run blocks until the program ends, so the quitting comes from a timeout inside its loop.
        // It keeps renewing itself and acts when the main window is shown, which is again the case
        // after the cancelled prompt.
        static void tick(void* data) {
            auto* application = static_cast<Application*>(data);
            if (application->getWindow().shown())
                runCommandOf(application->getWindow().getMenuBar(), "&File/&Quit");
            Fl::repeat_timeout(0.05, tick, data);
        }
    };
    Fl::add_timeout(0.05, Quitter::tick, &app);
    EXPECT_EQ(app.run(), 0);
    // The timeout renews itself without end, so it has to be removed by hand. Left in place, it
    // would fire in a later test with the address of an application that is gone.
    Fl::remove_timeout(Quitter::tick, &app);
    // One question for each quit: the program neither ended on Cancel nor asked twice on the way
    // out.
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(app.getWindow().shown());
}

// Quitting ends the program with the Records window still open.
TEST_F(ApplicationSavingTest, RunEndsWithTheMainWindowWhateverElseIsOpen) {
    struct Quitter {
        Application* application;
        // Stays 0 when run ends with the main window. Any other value means that the Records
        // window alone kept the loop going.
        int closedForTheLoop = 0;
        // Opens the Records window, then quits; should the loop go on without the main window,
        // the Records window is closed too, so that the test ends, and that is counted.
        static void tick(void* data) {
            auto* quitter = static_cast<Quitter*>(data);
            Application& application = *quitter->application;
            if (application.getWindow().shown()) {
                // The first tick finds no Records window and opens it, and the next one quits. The
                // two steps are spread over two ticks, so the loop runs with both windows open in
                // between.
                if (!application.getRecords().getWindow())
                    runCommandOf(application.getWindow().getMenuBar(), "&View/&Records...");
                else
                    runCommandOf(application.getWindow().getMenuBar(), "&File/&Quit");
            } else if (application.getRecords().getWindow()->shown()) {
                ++quitter->closedForTheLoop;
                application.getRecords().getWindow()->hide();
            }
            Fl::repeat_timeout(0.05, tick, data);
        }
    };
    Quitter quitter{&unsaved()};
    answers = {2};
    Fl::add_timeout(0.05, Quitter::tick, &quitter);
    EXPECT_EQ(quitter.application->run(), 0);
    Fl::remove_timeout(Quitter::tick, &quitter);
    EXPECT_EQ(quitter.closedForTheLoop, 0);
    // Shows that the situation to be tested did occur. Without a Records window, the count of 0
    // would prove nothing.
    ASSERT_NE(quitter.application->getRecords().getWindow(), nullptr);
    EXPECT_FALSE(quitter.application->getWindow().shown());
}

TEST_F(ApplicationTest, QuitHidesTheMainWindow) {
    application.getWindow().show();
    command("&File/&Quit");
    EXPECT_FALSE(application.getWindow().shown());
}

TEST_F(ApplicationTest, TheScaleDialogShowsAndAppliesTheScale) {
    command("&Setup/&Scale...");
    auto* dialog = dynamic_cast<ScaleDialog*>(findWindow("Scale Setup"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_DOUBLE_EQ(dialog->getM(), 120.0);
    EXPECT_DOUBLE_EQ(dialog->getN(), 1600.0);
    EXPECT_DOUBLE_EQ(dialog->getAngle(), 45.0);
    dialog->setM(100.0);
    dialog->setN(200.0);
    dialog->setAngle(30.0);
    // The dialog applies edits after a delay. Advancing the test's timer past it brings the apply
    // about without real waiting.
    timer.advance(0.7);
    EXPECT_DOUBLE_EQ(application.getSession().getScale().m, 100.0);
    EXPECT_DOUBLE_EQ(application.getSession().getScale().n, 200.0);
    EXPECT_DOUBLE_EQ(application.getSession().getScale().angle, 30.0);
    command("&Setup/&Scale...");
    // The same address: the entry shows the existing dialog again instead of opening a second one.
    EXPECT_EQ(findWindow("Scale Setup"), dialog);
    dialog->hide();
}

TEST_F(ApplicationTest, TheGeneralSetupFixesTheViewsAspectRatio) {
    command("&Setup/&General...");
    Fl_Window* dialog = findWindow("General Setup");
    ASSERT_NE(dynamic_cast<SetupDialog*>(dialog), nullptr);
    auto* box = findWidget<Fl_Check_Button>(*dialog, "Fixed window aspect-ratio");
    ASSERT_NE(box, nullptr);
    tick(*box, true);
    timer.advance(0.7);
    EXPECT_TRUE(application.getWindow().getView().isAspectRatioFixed());
    // Both directions are tried, so neither a setting that was on from the start nor one that
    // cannot be cleared would pass.
    tick(*box, false);
    timer.advance(0.7);
    EXPECT_FALSE(application.getWindow().getView().isAspectRatioFixed());
    dialog->hide();
}

} // namespace

TEST_F(ApplicationTest, OpenProjectTakesOverTheChainThatWasReadAndItsMenuEntries) {
    // Scale and drawing differ from the defaults, so finding them after the opening shows that the
    // values came from the file.
    Project saved;
    saved.scale.m = 60.0;
    saved.getOutput().setScaleDrawn(true);
    saved.save(directory.path("run.xml"));
    Process* oldOutput = &application.getSession().getOutput();

    // The fixture's filters are not saved: "Don't Save".
    answers = {2};
    answerChooser(directory.path("run.xml"), 0);
    command("&File/&Open/&Project...");
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_DOUBLE_EQ(application.getSession().getScale().m, 60.0);
    EXPECT_TRUE(application.getSession().getOutput().isScaleDrawn());
    EXPECT_STREQ(application.getWindow().label(), ("Odrel - " + directory.path("run.xml")).c_str());
    // The Processes entries carry the stages that now process frames.
    Fl_Menu_Bar& menu = application.getWindow().getMenuBar();
    Process* output = &application.getSession().getOutput();
    EXPECT_NE(output, oldOutput);
    // Output, then Recording, then Tracking. The Preparation behind it is reached in the last
    // comparison.
    Process* tracking = output->getNext()->getNext();
    EXPECT_EQ(menu.find_item("&Setup/Processes/&Output...")->user_data(), output);
    EXPECT_EQ(menu.find_item("&Setup/Processes/&Tracking...")->user_data(), tracking);
    EXPECT_EQ(menu.find_item("&Setup/Processes/&Preparation...")->user_data(), tracking->getNext());
    // Their dialogs act on the loaded stages (the sanitizer build shows that nothing reaches
    // the freed ones).
    loadStill(filled(64, 48, 90));
    runCommandOf(menu, "&Setup/Processes/&Output...");
    auto* dialog = findWindow("Output");
    ASSERT_NE(dialog, nullptr);
    runCommandOf(menu, "&Setup/Processes/&Preparation...");
    runCommandOf(menu, "&Setup/Processes/&Tracking...");
    runCommandOf(menu, "&Setup/Processes/&Recording...");
    timer.advance(0.7);
    EXPECT_TRUE(application.getSession().getOutput().isScaleDrawn());
    // The message after the check is evaluated when the check fails, and then there is at least
    // one text. For an empty list, front() would be undefined.
    EXPECT_TRUE(alerts.texts().empty()) << alerts.texts().front();
}

TEST_F(ApplicationTest, AProjectThatFailsToOpenLeavesTheSetUpAndIsReported) {
    // Values that are not the defaults. They show afterwards that the set-up was left alone and
    // not replaced by a fresh project.
    application.getSession().setScale(70.0, 700.0, 20.0);
    Process* output = &application.getSession().getOutput();
    std::ofstream(directory.path("broken.xml")) << "<boost_serialization>not a project";
    answers = {2};
    answerChooser(directory.path("broken.xml"), 0);
    runCommandOf(application.getWindow().getMenuBar(), "&File/&Open/&Project...");
    ASSERT_EQ(alerts.texts().size(), 1u);
    EXPECT_EQ(alerts.texts()[0], "Application::loadProject - the project file is damaged");
    // The same address means that the old chain was never given up: the file has to be read
    // completely before anything is replaced.
    EXPECT_EQ(&application.getSession().getOutput(), output);
    EXPECT_DOUBLE_EQ(application.getSession().getScale().m, 70.0);
    EXPECT_STREQ(application.getWindow().label(), "Odrel");
}

TEST_F(ApplicationTest, SavingUnderANameOfNoKindIsReportedAndWritesNothing) {
    std::ofstream(directory.path("run.dat")) << "kept";
    // Pattern 3 adds no extension, so the name reaches the save as run.dat, which is none of the
    // project kinds.
    answerChooser(directory.path("run.dat"), 3);
    runCommandOf(application.getWindow().getMenuBar(), "&File/&Save Project As...");
    ASSERT_EQ(alerts.texts().size(), 1u);
    EXPECT_EQ(alerts.texts()[0], "Application::saveProject - Unknown project file type");
    std::ifstream kept(directory.path("run.dat"));
    std::string content;
    kept >> content;
    // The old content shows that the kind is checked before the file is opened for writing, since
    // opening it would already have emptied it.
    EXPECT_EQ(content, "kept");
}

TEST_F(ApplicationTest, CancellingTheOverwriteQuestionWritesNothing) {
    std::ofstream(directory.path("run.xml")) << "kept";
    application.setTitle(directory.path("run.xml"));
    answers = {0};
    // A cancelled question is an ordinary false, while a name of an unknown kind throws.
    EXPECT_FALSE(application.getSession().save(directory.path("run.xml")));
    std::ifstream kept(directory.path("run.xml"));
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "kept");
}

namespace {

const char* const savePrompt = "There is unsaved project data.\nSave now?";

// The ways out of what the program holds: the menu's Quit, the window manager closing the main
// window, File/New Project and File/Open/Project....
enum class Path { Quit, Close, New, Open };
// What leaves something unsaved.
enum class Change { FinishedSeries, SeriesInProgress, SeriesGrownAfterSave, Setting, Scale };

const char* nameOf(Path path) {
    switch (path) {
    case Path::Quit:
        return "Quit";
    case Path::Close:
        return "Close";
    case Path::New:
        return "New";
    case Path::Open:
        return "Open";
    }
    // Reached for a value outside the listed ones. The switch has no default, so that a path added
    // later can be noticed as missing.
    return "";
}

const char* nameOf(Change change) {
    switch (change) {
    case Change::FinishedSeries:
        return "FinishedSeries";
    case Change::SeriesInProgress:
        return "SeriesInProgress";
    case Change::SeriesGrownAfterSave:
        return "SeriesGrownAfterSave";
    case Change::Setting:
        return "Setting";
    case Change::Scale:
        return "Scale";
    }
    return "";
}

// What a path may change or lose.
struct Held {
    std::size_t finished;
    std::size_t current;
    bool scaleDrawn;
    double m;
    // Compared as an address and not by content. A project that was replaced by an equal one is
    // still a difference.
    const Process* output;
    std::string title;
    bool operator==(const Held& other) const {
        return finished == other.finished && current == other.current &&
               scaleDrawn == other.scaleDrawn && m == other.m && output == other.output &&
               title == other.title;
    }
};

// The fixture's application with one finished series, as saved in start.xml, titled run.xml
// (not written yet); other.xml is the project Open Project opens, with another scale.
class ApplicationPromptTest : public ApplicationTest {
protected:
    void SetUp() override {
        // The base class first: it clears the queues and installs the answering function on which
        // everything below relies.
        ApplicationTest::SetUp();
        cv::Mat texture(48, 64, CV_8UC3);
        // Random pixels give the picture texture, so that a point on it can be told from its
        // surroundings and followed.
        cv::randu(texture, 0, 256);
        cv::imwrite(directory.path("still.png"), texture);
        application.openFile(directory.path("still.png"));
        recordSeries();
        application.getSession().getOutput().endSeries();
        // Saving makes the present state the reference, including the filter settings of the base
        // fixture. From here on, nothing is unsaved until a test changes something.
        ASSERT_TRUE(application.getSession().save(directory.path("start.xml")));
        // The title now names a file that does not exist yet. A Save answer can therefore write it
        // without a second question, and the existence of the file tells whether anything was
        // saved.
        application.setTitle(directory.path("run.xml"));
        Project other;
        // 60 is the mark by which take recognises that this project was opened; no change made by
        // these tests uses that value.
        other.scale.m = 60.0;
        other.save(directory.path("other.xml"));
    }

    Recording& recording() { return application.getSession().getOutput().getRecording(); }

    // A series of three Records in progress.
    void recordSeries() {
        application.setPoint(Point2D(32, 24));
        // setPoint has already made the first Record of the series. The two added below get times
        // 1 s and 2 s after it, so the series holds three Records in rising order of time.
        const auto start = Record::now();
        recording().addRecord(Point2D(33, 24), start + boost::posix_time::seconds(1));
        recording().addRecord(Point2D(34, 25), start + boost::posix_time::seconds(2));
    }

    void make(Change change) {
        switch (change) {
        case Change::FinishedSeries:
            recordSeries();
            // As a jump in a video closes it.
            application.getSession().getOutput().endSeries();
            break;
        case Change::SeriesInProgress:
            recordSeries();
            break;
        case Change::SeriesGrownAfterSave:
            recordSeries();
            // The save takes the series as it stands, with three Records. The one added below
            // makes it longer than the saved copy, so a check that merely asks whether the series
            // was saved at all would miss it.
            ASSERT_TRUE(application.getSession().save(directory.path("grown.xml")));
            recording().addRecord(Point2D(35, 25), Record::now() + boost::posix_time::seconds(9));
            break;
        case Change::Setting:
            application.getSession().getOutput().setScaleDrawn(true);
            break;
        case Change::Scale:
            application.getSession().setScale(100.0, 200.0, 30.0);
            break;
        }
    }

    Held held() {
        return {recording().getFinishedSeries().size(),
                recording().getCurrentSeries().size(),
                application.getSession().getOutput().isScaleDrawn(),
                application.getSession().getScale().m,
                &application.getSession().getOutput(),
                application.getWindow().label()};
    }

    // Takes the path through the menus or the window, as the user does; the quitting paths run
    // the program until it ends, each time the main window is shown again. Returns whether the
    // path went ahead at its first try: the program ended after one quit, the Records were
    // forgotten, other.xml was opened.
    bool take(Path path) {
        Fl_Menu_Bar& menu = application.getWindow().getMenuBar();
        switch (path) {
        case Path::Quit:
        case Path::Close:
            // One quit means that the program ended at the first try. Two mean that the first one
            // was refused and the extra answer in runUntilQuit ended it.
            return runUntilQuit(path) == 1;
        case Path::New:
            runCommandOf(menu, "&File/&New Project");
            // SetUp has left a finished series, so both lists being empty can come only from New
            // Project having gone ahead.
            return recording().getFinishedSeries().empty() &&
                   recording().getCurrentSeries().empty();
        case Path::Open:
            answerChooser(directory.path("other.xml"), 0);
            runCommandOf(menu, "&File/&Open/&Project...");
            return application.getSession().getScale().m == 60.0;
        }
        return false;
    }

    // Runs the program, quitting whenever the main window is shown; returns how often it quit.
    int runUntilQuit(Path path) {
        struct Quitter {
            Application* application;
            Path path;
            int quits = 0;
            // Runs inside the program's loop and acts while the main window is shown, so a quit is
            // counted once for each time the window appears. Quit goes through the menu, and Close
            // sends the window the event that a window manager would cause.
            static void tick(void* data) {
                auto* quitter = static_cast<Quitter*>(data);
                MainWindow& window = quitter->application->getWindow();
                if (window.shown()) {
                    ++quitter->quits;
                    if (quitter->path == Path::Quit)
                        runCommandOf(window.getMenuBar(), "&File/&Quit");
                    else
                        Fl::handle(FL_CLOSE, &window);
                }
                Fl::repeat_timeout(0.05, tick, data);
            }
        } quitter{&application, path};
        // Should the first answer not end the program, "Don't Save" ends it.
        answers.push_back(2);
        Fl::add_timeout(0.05, Quitter::tick, &quitter);
        EXPECT_EQ(application.run(), 0);
        // quitter is a local variable whose address the timeout holds, so the timeout has to be
        // gone before this method returns.
        Fl::remove_timeout(Quitter::tick, &quitter);
        EXPECT_FALSE(application.getWindow().shown());
        // With {0} queued the list becomes {0, 2}: the first quit is cancelled and the second ends
        // the program, which gives 2. With {1} a successful save ends it at once, giving 1, and
        // the 2 stays unused.
        return quitter.quits;
    }
};

struct PromptCase {
    Change change;
    Path path;
};
std::ostream& operator<<(std::ostream& out, const PromptCase& c) {
    return out << nameOf(c.change) << " " << nameOf(c.path);
}

class ApplicationUnsavedTest : public ApplicationPromptTest,
                               public testing::WithParamInterface<PromptCase> {};

TEST_P(ApplicationUnsavedTest, AsksAndCancelKeepsEverythingAsItWas) {
    make(GetParam().change);
    const Held before = held();
    answers = {0};
    EXPECT_FALSE(take(GetParam().path));
    // At least one, not exactly one: on the quitting paths the program goes on after Cancel and is
    // asked again, while New and Open ask once.
    ASSERT_GE(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, savePrompt);
    EXPECT_EQ(questions[0].buttons, "Cancel|Save|Don't Save");
    // Compared inside EXPECT_TRUE because Held has no printer of its own.
    EXPECT_TRUE(held() == before);
    EXPECT_FALSE(std::filesystem::exists(directory.path("run.xml")));
    EXPECT_TRUE(alerts.texts().empty());
}

// Five changes on four paths give 20 cases, so no way out can forget one kind of change while the
// others remember it.
std::vector<PromptCase> everyChangeOnEveryPath() {
    std::vector<PromptCase> cases;
    for (Change change : {Change::FinishedSeries, Change::SeriesInProgress,
                          Change::SeriesGrownAfterSave, Change::Setting, Change::Scale})
        for (Path path : {Path::Quit, Path::Close, Path::New, Path::Open})
            cases.push_back({change, path});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Changes, ApplicationUnsavedTest,
                         testing::ValuesIn(everyChangeOnEveryPath()));

struct AnswerCase {
    Path path;
    int answer;
};
std::ostream& operator<<(std::ostream& out, const AnswerCase& c) {
    return out << nameOf(c.path) << (c.answer == 1 ? " Save" : " Don't Save");
}

class ApplicationAnswerTest : public ApplicationPromptTest,
                              public testing::WithParamInterface<AnswerCase> {};

// The reported loss: a finished series and nothing in progress.
TEST_P(ApplicationAnswerTest, SaveStoresTheFinishedSeriesAndDontSaveGoesOnWithoutWriting) {
    make(Change::FinishedSeries);
    answers = {GetParam().answer};
    EXPECT_TRUE(take(GetParam().path));
    // Exactly one question: run.xml does not exist before, so Save goes through without asking
    // about overwriting.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, savePrompt);
    const bool saved = GetParam().answer == 1;
    ASSERT_EQ(std::filesystem::exists(directory.path("run.xml")), saved);
    if (saved) {
        std::unique_ptr<Project> stored = Project::load(directory.path("run.xml"));
        ASSERT_NE(stored, nullptr);
        const auto& series = stored->getOutput().getRecording().getFinishedSeries();
        // SetUp finished one series and make added the second. That one holds three Records, the
        // one from setPoint and the two added to it.
        ASSERT_EQ(series.size(), 2u);
        EXPECT_EQ(series[1].size(), 3u);
    }
    EXPECT_TRUE(alerts.texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, ApplicationAnswerTest,
                         testing::Values(AnswerCase{Path::Quit, 1}, AnswerCase{Path::Quit, 2},
                                         AnswerCase{Path::Close, 1}, AnswerCase{Path::Close, 2},
                                         AnswerCase{Path::New, 1}, AnswerCase{Path::New, 2},
                                         AnswerCase{Path::Open, 1}, AnswerCase{Path::Open, 2}));

class ApplicationPathTest : public ApplicationPromptTest,
                            public testing::WithParamInterface<Path> {};

TEST_P(ApplicationPathTest, ASaveThatFailsKeepsTheProgramAndTheData) {
    // A name of none of the three kinds cannot be written.
    application.setTitle(directory.path("run.dat"));
    make(Change::FinishedSeries);
    // A scale change on top of the series, so that the comparison below covers the settings as
    // well as the Records.
    make(Change::Scale);
    const Held before = held();
    // Save is chosen and fails. On the quitting paths the window then comes back, and the 2 added
    // by runUntilQuit lets the program end.
    answers = {1};
    EXPECT_FALSE(take(GetParam()));
    ASSERT_GE(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, savePrompt);
    ASSERT_GE(alerts.texts().size(), 1u);
    EXPECT_EQ(alerts.texts()[0], "Application::saveProject - Unknown project file type");
    EXPECT_TRUE(held() == before);
    EXPECT_FALSE(std::filesystem::exists(directory.path("run.dat")));
}

TEST_P(ApplicationPathTest, NothingIsAskedRightAfterASave) {
    make(Change::FinishedSeries);
    make(Change::SeriesInProgress);
    make(Change::Setting);
    make(Change::Scale);
    // Every kind of change made above is part of what a save stores, so afterwards none of them
    // may lead to a question.
    ASSERT_TRUE(application.getSession().save(directory.path("saved.xml")));
    EXPECT_TRUE(take(GetParam()));
    EXPECT_TRUE(questions.empty());
}

TEST_P(ApplicationPathTest, NothingIsAskedRightAfterALoad) {
    make(Change::FinishedSeries);
    make(Change::Setting);
    make(Change::Scale);
    ASSERT_TRUE(application.getSession().save(directory.path("saved.xml")));
    // Made after the save and thrown away by the load. If any of it survived, the path below would
    // ask.
    make(Change::SeriesInProgress);
    application.getSession().setScale(5.0, 6.0, 7.0);
    application.loadProject(directory.path("saved.xml"));
    // The series from SetUp and the one from make; the series in progress was never saved and is
    // gone.
    EXPECT_EQ(recording().getFinishedSeries().size(), 2u);
    EXPECT_TRUE(take(GetParam()));
    EXPECT_TRUE(questions.empty());
}

TEST_P(ApplicationPathTest, NothingIsAskedAfterAChangeIsUndone) {
    application.getSession().setScale(100.0, 200.0, 30.0);
    // Back to the default values that SetUp saved. The state is thus judged by comparing contents:
    // a flag set by the first call would still ask here.
    application.getSession().setScale(120.0, 1600.0, 45.0);
    EXPECT_TRUE(take(GetParam()));
    EXPECT_TRUE(questions.empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, ApplicationPathTest,
                         testing::Values(Path::Quit, Path::Close, Path::New, Path::Open),
                         [](const testing::TestParamInfo<Path>& info) {
                             // The text becomes part of the test's name, where GoogleTest allows
                             // letters, digits and underscores, and it has to differ for each
                             // path.
                             return std::string(nameOf(info.param));
                         });

// New Project forgets the Records and keeps the settings: that is the new project's start, with
// nothing unsaved.
TEST_F(ApplicationPromptTest, AfterNewProjectNothingIsAsked) {
    make(Change::FinishedSeries);
    make(Change::Setting);
    answers = {2};
    runCommandOf(application.getWindow().getMenuBar(), "&File/&New Project");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(recording().getFinishedSeries().empty());
    EXPECT_TRUE(application.getSession().getOutput().isScaleDrawn());
    // The scale setting changed above is still there, yet it no longer counts as unsaved: New
    // Project has made the present settings the reference.
    EXPECT_EQ(application.askForSaving(), 2);
    EXPECT_EQ(questions.size(), 1u);
}

// A new source keeps every Record: the series in progress is closed and kept as a finished one,
// and nothing is asked.
TEST_F(ApplicationPromptTest, OpeningAPictureOrTheCameraKeepsTheRecordsAndAsksNothing) {
    make(Change::FinishedSeries);
    make(Change::SeriesInProgress);
    application.openFile(directory.path("still.png"));
    CaptureLog log;
    application.getCamera().open(std::make_unique<TestCapture>(std::vector<cv::Mat>{}, log));
    EXPECT_TRUE(questions.empty());
    // One series from SetUp, one finished by make, and the one in progress, which was closed by
    // opening the picture.
    EXPECT_EQ(recording().getFinishedSeries().size(), 3u);
    EXPECT_EQ(recording().getFinishedSeries().back().size(), 3u);
    EXPECT_TRUE(recording().getCurrentSeries().empty());
    // No answer is queued, so the question gets 0, Cancel. That it is asked shows that the kept
    // Records still count as unsaved.
    EXPECT_EQ(application.askForSaving(), 0);
    EXPECT_EQ(questions.size(), 1u);
}

// A project named on the command line, or opened from the desktop, is opened as File/Open/Project
// opens it: after the question when anything is unsaved.
TEST_F(ApplicationPromptTest, AProjectNamedAtStartIsOpenedAsAProject) {
    application.openFile(directory.path("other.xml"));
    // SetUp has saved everything, so the first project opens without a question. The second
    // opening further down follows a change and has to ask.
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(application.getSession().getScale().m, 60.0);
    EXPECT_EQ(application.getFileName(), directory.path("other.xml"));

    make(Change::FinishedSeries);
    answers = {0};
    application.openFile(directory.path("start.xml"));
    ASSERT_EQ(questions.size(), 1u);
    // Still the scale of other.xml: the cancelled question left the open project in place, and
    // start.xml was not read.
    EXPECT_EQ(application.getSession().getScale().m, 60.0);
    EXPECT_FALSE(recording().getFinishedSeries().empty());
}

TEST(ApplicationFileKindTest, ProjectsAreToldByTheirExtension) {
    // What counts is the last extension of the file name itself. A directory called dir.bin does
    // not matter, a.xml.avi is a video, and a bare xml has no extension. Capital letters are not
    // accepted.
    for (const char* name : {"a.xml", "dir.bin/a.txt", "a.b.bin"})
        EXPECT_TRUE(Application::hasProjectExtension(name)) << name;
    for (const char* name : {"a.avi", "a.xml.avi", "notes.txt/a.png", "xml", "a.XML"})
        EXPECT_FALSE(Application::hasProjectExtension(name)) << name;
}

// The point followed on one source is not looked for on the next one's frames: it would make a
// Record of the jump between the two.
TEST_F(ApplicationPromptTest, ANewSourceFollowsNothingUntilThePointIsPicked) {
    recordSeries();
    cv::Mat other(48, 64, CV_8UC3);
    cv::randu(other, 0, 256);
    cv::imwrite(directory.path("other.png"), other);
    application.openFile(directory.path("other.png"));
    Point2D followed;
    // Returns false when nothing is followed, so the position itself is not looked at. The
    // Recording's source is asked as well further down, to see that the following stopped there
    // too.
    EXPECT_FALSE(application.getSession().getOutput().getPoint(followed));
    EXPECT_TRUE(recording().getCurrentSeries().empty());
    EXPECT_EQ(recording().getFinishedSeries().size(), 2u);
    ASSERT_NE(recording().getDataSource(), nullptr);
    EXPECT_FALSE(recording().getDataSource()->getPoint(followed));
}

// A default project that cannot be opened is reported, set aside under a name of its own and
// kept, and the program starts with the default project all the same.
struct DamagedStart {
    const char* name;
    // Puts the unreadable project at the path it is given, before any application exists.
    std::function<void(const std::string& path)> make;
    const char* alert;
};
std::ostream& operator<<(std::ostream& out, const DamagedStart& start) {
    return out << start.name;
}

// Does not use the ApplicationTest fixture, because that one has started its application before
// the test body can put a damaged file in place.
class ApplicationDamagedStartTest : public testing::TestWithParam<DamagedStart> {};

TEST_P(ApplicationDamagedStartTest, StartsWithANewProjectAndSetsTheFileAside) {
    TempDirectory directory{"odrel-app"};
    GetParam().make(directory.path("Odrel.xml"));
    // The default project is looked for in the working directory. It is changed around the
    // construction and restored before the first assertion, as a failed assertion leaves the test
    // at once and would leave the others in a removed directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    AlertCapture alerts;
    MessageCapture log;
    DialogTimer timer;
    std::unique_ptr<Application> application;
    // The pointer is declared outside, so that the application outlives the macro's statement and
    // can be looked at below.
    EXPECT_NO_THROW(application = std::make_unique<Application>(1, arguments));
    std::filesystem::current_path(previous);
    ASSERT_NE(application, nullptr);
    ASSERT_EQ(alerts.texts().size(), 1u);
    EXPECT_EQ(alerts.texts()[0], GetParam().alert);
    // The default project, untitled: a save goes to a new Odrel.xml.
    EXPECT_STREQ(application->getWindow().label(), "Odrel");
    EXPECT_DOUBLE_EQ(application->getSession().getScale().m, 120.0);
    EXPECT_FALSE(application->getSession().hasUnsavedData());
    const std::set<std::string> entries = directory.entries();
    // A single entry means that the damaged file was renamed and not copied, and that no new
    // Odrel.xml was written at the start.
    ASSERT_EQ(entries.size(), 1u);
    const std::string aside = *entries.begin();
    EXPECT_TRUE(std::regex_match(aside, std::regex(R"(Odrel\.xml\.damaged-\d{8}T\d{6})"))) << aside;
    const std::vector<std::string> messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    // "Odrel.xml" has 9 characters, so substr(9) is the part with the date that was added to the
    // name. The message has to name the same file that is found in the directory.
    EXPECT_EQ(messages[0], std::string("Application - the project \"Odrel.xml\" could not be "
                                       "opened (") +
                               GetParam().alert + "); set aside as \"Odrel.xml" + aside.substr(9) +
                               "\"; a new project was started");
}

// The two cases fail at different points: the first while its content is read, the second before
// that. Opening a FIFO for reading normally waits for a writer, so the start would hang if the
// kind of file were not checked first.
INSTANTIATE_TEST_SUITE_P(
    Files, ApplicationDamagedStartTest,
    testing::Values(
        DamagedStart{"Malformed",
                     [](const std::string& path) {
                         std::ofstream(path) << "<boost_serialization>not a project";
                     },
                     "Application::loadProject - the project file is damaged"},
        DamagedStart{"Fifo", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); },
                     "Application::loadProject - Cannot read \"Odrel.xml\": not a regular file"}),
    [](const testing::TestParamInfo<DamagedStart>& info) { return info.param.name; });

} // namespace

// Several points on a textured 320 x 240 picture, which the view shows 608 x 456 from x 16:
// picture pixel p is under view position 16 + 1.9 p across and 1.9 p down.
class ApplicationPointsTest : public ApplicationTest {
protected:
    ApplicationPointsTest() {
        cv::Mat picture(240, 320, CV_8UC3);
        // The generator gets a fixed seed, so every run follows points on the same picture. The
        // blur after it turns single-pixel noise into small smooth patches.
        cv::RNG(5).fill(picture, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(picture, picture, cv::Size(5, 5), 1.5);
        loadStill(picture);
    }

    // A left press and release at the picture pixels, with Shift held or not.
    void mouse(int event, double px, double py, bool shift = false) {
        Fl::e_x = static_cast<int>(std::lround(16 + 1.9 * px));
        // Picture pixel 100 is at view position 16 + 190 = 206 across and 190 down. Rounding moves
        // the pointer by at most half a screen pixel, about a quarter of a picture pixel.
        Fl::e_y = static_cast<int>(std::lround(1.9 * py));
        Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
        Fl::e_state = shift ? FL_SHIFT : 0;
        application.getWindow().getView().handle(event);
        // The key state belongs to the toolkit and not to this event. Left set, it would turn
        // later clicks into Shift-clicks.
        Fl::e_state = 0;
    }
    void click(double px, double py, bool shift = false) {
        // Press and release at the same place, so that the view sees a click and neither a drag
        // nor a rectangle to zoom to.
        mouse(FL_PUSH, px, py, shift);
        mouse(FL_RELEASE, px, py, shift);
    }
    std::vector<FollowedPoint> points() {
        std::vector<FollowedPoint> followed;
        application.getSession().getOutput().getPoints(followed);
        return followed;
    }
    std::vector<unsigned> numbers() {
        std::vector<unsigned> found;
        for (const FollowedPoint& point : points())
            found.push_back(point.number);
        return found;
    }
    static cv::Point pixelOf(const Point2D& point) {
        // Followed positions are fractions of a pixel; rounding them lets a test compare whole
        // pixels.
        return cv::Point(static_cast<int>(std::lround(point.getX())),
                         static_cast<int>(std::lround(point.getY())));
    }
    Point2D positionOf(unsigned number) {
        for (const FollowedPoint& point : points())
            if (point.number == number)
                return point.position;
        // A missing point ends the test with an exception instead of giving a position that might
        // be taken for a real one.
        throw std::logic_error("no such point");
    }
};

TEST_F(ApplicationPointsTest, ShiftClicksAddPointsAndRemovePointTakesTheNearestToThePointer) {
    click(100, 100);
    click(200, 100, true);
    click(200, 180, true);
    EXPECT_EQ(numbers(), (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(pixelOf(positionOf(2)), cv::Point(200, 100));
    EXPECT_EQ(pixelOf(positionOf(3)), cv::Point(200, 180));
    EXPECT_EQ(application.getWindow().getEditStatus(), "P3 added at (200, 180)");
    EXPECT_NE(application.getWindow().getStatusText().find("P3 added"), std::string::npos);

    // The pointer passes near P2; Delete (the entry's shortcut) removes it, the others go on.
    mouse(FL_MOVE, 190, 110);
    // The pointer at (190, 110) is about 14 pixels from P2, 71 from P3 and 91 from P1.
    command("&Setup/&Remove Point");
    // The remaining points keep their numbers, so P3 does not become P2 and its Records stay
    // assigned to it.
    EXPECT_EQ(numbers(), (std::vector<unsigned>{1, 3}));
    EXPECT_EQ(application.getWindow().getEditStatus(), "P2 removed");
    // A click without Shift starts again from one point.
    click(60, 60);
    EXPECT_EQ(numbers(), std::vector<unsigned>{1});
    EXPECT_EQ(pixelOf(positionOf(1)), cv::Point(60, 60));
}

TEST_F(ApplicationPointsTest, WithoutThePointerOverThePictureTheHighestNumberedGoes) {
    // The points are set through the application and not with clicks, so the view gets no pointer
    // event in this test.
    application.setPoint(Point2D(100, 100));
    application.addPoint(Point2D(200, 100));
    application.addPoint(Point2D(150, 150));
    command("&Setup/&Remove Point");
    EXPECT_EQ(numbers(), (std::vector<unsigned>{1, 2}));
    command("&Setup/&Remove Point");
    command("&Setup/&Remove Point");
    EXPECT_TRUE(numbers().empty());
    // The fourth removal of three points: it changes nothing and is answered in the status line
    // instead of with an alert.
    command("&Setup/&Remove Point");
    EXPECT_EQ(application.getWindow().getEditStatus(), "no point to remove");
}

TEST_F(ApplicationPointsTest, DraggingAPointMovesItAndItsRecord) {
    application.setPoint(Point2D(100, 100));
    application.addPoint(Point2D(200, 100));
    // Pressed 3 picture pixels (about 6 screen pixels) beside P2, let go 20 pixels on.
    mouse(FL_PUSH, 203, 100);
    mouse(FL_DRAG, 213, 110);
    mouse(FL_RELEASE, 220, 120);
    EXPECT_EQ(numbers(), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(pixelOf(positionOf(1)), cv::Point(100, 100));
    // The point lands where the button was let go. Had it kept the 3 pixels between it and the
    // press, it would have ended at 217.
    EXPECT_EQ(pixelOf(positionOf(2)), cv::Point(220, 120));
    const Recording::Series& series =
        application.getSession().getOutput().getRecording().getCurrentSeries();
    ASSERT_FALSE(series.empty());
    Point2D recorded;
    // The newest Record has to hold the corrected position, or the export would still give the
    // place before the drag.
    ASSERT_TRUE(series.back().findPoint(2, recorded));
    EXPECT_EQ(pixelOf(recorded), cv::Point(220, 120));
    EXPECT_EQ(application.getWindow().getEditStatus(), "P2 moved to (220, 120)");
    // Pressed 10 picture pixels (19 screen pixels) away: a click, which picks P1 anew.
    click(230, 120);
    EXPECT_EQ(numbers(), std::vector<unsigned>{1});
    EXPECT_EQ(pixelOf(positionOf(1)), cv::Point(230, 120));
}

TEST_F(ApplicationPointsTest, NoPointIsDraggedWhileTheCameraShowsFrames) {
    CaptureLog log;
    // The list holds three cv::Mat headers that share one copy of the still picture, so the
    // camera's frames look like the picture the points are set on.
    std::vector<cv::Mat> frames(3, application.getImage().get().clone());
    application.getCamera().open(std::make_unique<TestCapture>(frames, log));
    application.setPoint(Point2D(100, 100));
    // 0 means that no point was grabbed; real numbers start at 1. The position is exactly that of
    // the point, so distance is not the reason.
    EXPECT_EQ(application.grabPoint(Point2D(100, 100), 4.0), 0u);
    application.getCamera().close();
    // The second argument is the reach in picture pixels: 2 pixels away is inside 4.0, and 5
    // pixels in the next line is not.
    EXPECT_EQ(application.grabPoint(Point2D(102, 100), 4.0), 1u);
    EXPECT_EQ(application.grabPoint(Point2D(105, 100), 4.0), 0u);
}

TEST_F(ApplicationPointsTest, TheMeasuresDialogEditsTheProjectsAnalysisAndIsDrawn) {
    application.setPoint(Point2D(100, 100));
    application.addPoint(Point2D(200, 100));
    application.addPoint(Point2D(200, 180));
    ASSERT_TRUE(application.getSession().save(directory.path("points.xml")));
    application.processImage();
    // Processing the same still picture again must not count as a change, or every redraw would
    // bring up the save question.
    EXPECT_FALSE(application.getSession().hasUnsavedData());

    command("&Setup/&Measures...");
    auto* dialog = dynamic_cast<MeasuresDialog*>(findWindow(MeasuresDialog::title));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(widget_testing::choiceLabels(dialog->getFirstChoice()),
              (std::vector<std::string>{"P1", "P2", "P3"}));
    // P1-P2 distance, then the P1-P2-P3 angle.
    widget_testing::choose(dialog->getKindChoice(), 0);
    widget_testing::choose(dialog->getFirstChoice(), 0);
    widget_testing::choose(dialog->getSecondChoice(), 1);
    ASSERT_TRUE(dialog->add());
    widget_testing::choose(dialog->getKindChoice(), 2);
    // The first two choices still hold P1 and P2 from the distance, so setting the third completes
    // the angle with P2 at its corner.
    widget_testing::choose(dialog->getThirdChoice(), 2);
    ASSERT_TRUE(dialog->add());
    ASSERT_TRUE(dialog->ok());
    const Analysis& analysis = application.getSession().getProject().analysis;
    ASSERT_EQ(analysis.getMeasures().size(), 2u);
    EXPECT_EQ(analysis.getMeasures()[1], Measure(Measure::Kind::Angle, 1, 2, 3));
    EXPECT_TRUE(application.getSession().hasUnsavedData());

    // Drawn over the picture: the line P1-P2 and the legs in yellow; the status line names the
    // measure selected in the window (the one added last), the distance in the scale's units
    // (120 for 1600 pixels).
    const auto yellow = [this](int x, int y) {
        // OpenCV takes the row first, and its channels are in the order blue, green, red. Yellow
        // is therefore little of channel 0 and much of 1 and 2; the limits leave room for softened
        // edges.
        const cv::Vec3b pixel = view().get().at<cv::Vec3b>(y, x);
        return pixel[0] < 80 && pixel[1] > 200 && pixel[2] > 200;
    };
    EXPECT_TRUE(yellow(140, 100));
    // This spot lies on the leg from P2 at (200, 100) to P3 at (200, 180), which belongs to the
    // angle and not to the distance.
    EXPECT_TRUE(yellow(200, 150));
    EXPECT_EQ(application.getWindow().getMeasureStatus(), "P1-P2-P3 angle 90.0\xc2\xb0");
    // Lines of the toolkit's browser are counted from 1, so this selects the distance that was
    // added first.
    dialog->getList().value(1);
    application.processImage();
    // The points are 100 pixels apart, and 100 * 120 / 1600 is 7.5.
    EXPECT_EQ(application.getWindow().getMeasureStatus(), "P1-P2 distance 7.5");
    dialog->getList().value(2);

    // Without P3 the angle is not drawn; the distance still is.
    application.getSession().getOutput().removePoint(3);
    application.processImage();
    EXPECT_TRUE(yellow(140, 100));
    EXPECT_FALSE(yellow(200, 150));
    // The measure stays selected and keeps its name; a question mark takes the place of the value
    // that cannot be computed without P3.
    EXPECT_EQ(application.getWindow().getMeasureStatus(), "P1-P2-P3 angle ?");
    dialog->hide();
}

namespace {

// A project file in the test's directory, and a journal beside it as a program leaves it when
// it ends without saving.
class ApplicationJournalTest : public ApplicationTest {
protected:
    ApplicationJournalTest() {
        // A session of its own writes a plain default project and is gone at the end of the
        // constructor, before the tests leave a journal beside the file.
        ProjectSession saved(answerQuestion);
        saved.save(project);
    }
    void leaveJournal(long count) {
        RecordJournal left(RecordJournal::pathFor(project), project);
        left.startSeries();
        for (long i = 0; i < count; ++i)
            left.append(RecordJournalTesting::recordAt(i));
        // Closed, but without a save of the project, which is what would have removed the file.
        // The journal therefore stays behind for the next opening to find.
        left.close();
    }
    static std::string bytes(const std::filesystem::path& path) {
        // Read as binary, so that the comparison sees each byte as it is stored.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    const Recording::SeriesList& finished() {
        return application.getSession().getOutput().getRecording().getFinishedSeries();
    }

    // Has to stand before journal: members are initialised in the order of their declaration, and
    // the journal's path is derived from this one.
    const std::string project = directory.path("run.xml");
    const std::filesystem::path journal = RecordJournal::pathFor(project);
};

} // namespace

TEST_F(ApplicationJournalTest, OpeningAProjectOffersItsJournalAndRecoverThenSaveKeepsIt) {
    leaveJournal(1500);
    Application::setQuestion(nullptr);
    std::string shown;
    whenShown([&shown] {
        shown = pressButtonOfMessageBox("Recover");
        return !shown.empty();
    });
    // As File/Open/Project does once the file is chosen.
    application.loadProject(project);
    application.setTitle(project);
    EXPECT_EQ(shown, "Recover 1,500 Records recorded until 14:03:01?");
    ASSERT_EQ(finished().size(), 1u);
    ASSERT_EQ(finished()[0].size(), 1500u);
    // The last of the 1500, index 1499. A recovery that stopped early or mixed up the order would
    // show here.
    RecordJournalTesting::expectIdentical(RecordJournalTesting::recordAt(1499),
                                          finished()[0][1499]);
    EXPECT_TRUE(application.getSession().hasUnsavedData());
    command("&File/&Save Project");
    // Once the Records are in the project file the journal has no further use; left in place, it
    // would offer the same Records again.
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_FALSE(application.getSession().hasUnsavedData());
    // Recording starts with a pick: its Records go into a new journal of the project.
    loadStill(filled(64, 48, 90));
    application.setPoint(Point2D(10, 10));
    EXPECT_TRUE(application.getSession().isJournaling());
    EXPECT_TRUE(std::filesystem::exists(journal));
}

TEST_F(ApplicationJournalTest, DiscardRetiresTheJournal) {
    leaveJournal(2);
    // Discard is the first button, number 0, and Recover is number 1.
    answers = {0};
    application.loadProject(project);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Recover 2 Records recorded until 14:03:00?");
    EXPECT_EQ(questions[0].buttons, "Discard|Recover|(none)");
    EXPECT_TRUE(finished().empty());
    EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(ApplicationJournalTest, ADamagedJournalIsReportedAndLeftAsItIs) {
    std::ofstream(journal, std::ios::binary) << "not a journal, not a database at all.....";
    // Taken before the opening, so that even a change that leaves the file's size alone would be
    // seen afterwards.
    const std::string before = bytes(journal);
    AlertCapture alerts;
    MessageCapture log;
    application.loadProject(project);
    // Nothing could be read, so there is nothing to offer: the failure is reported and the project
    // opens without a question.
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(alerts.texts(), (std::vector<std::string>{"SQLite - file is not a database"}));
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"Application - the journal of \"" + project +
                                        "\" could not be read (SQLite - file is not a database); "
                                        "it was left as it is"}));
    EXPECT_EQ(bytes(journal), before);
    EXPECT_TRUE(finished().empty());
}

// At start the default project's journal is offered once the window shows.
TEST(ApplicationJournalStartTest, RunOffersTheDefaultProjectsJournalFirst) {
    TempDirectory directory{"odrel-app"};
    // The default project has a relative name, so the directory is changed before the journal is
    // written and restored after the program has run.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    {
        RecordJournal left(RecordJournal::pathFor("Odrel.xml"), "Odrel.xml");
        left.startSeries();
        for (long i = 0; i < 4; ++i)
            left.append(RecordJournalTesting::recordAt(i));
    }
    questions.clear();
    // Recover for the journal, then Don't Save when the program quits, as the recovered Records
    // count as unsaved.
    answers = {1, 2};
    Application::setQuestion(answerQuestion);
    Application application(1, arguments);
    struct Quitter {
        static void tick(void* data) {
            auto* quitting = static_cast<Application*>(data);
            // Waits for the first question, not just for the window. Quitting as soon as the
            // window shows could come before the journal was offered.
            if (quitting->getWindow().shown() && !questions.empty())
                runCommandOf(quitting->getWindow().getMenuBar(), "&File/&Quit");
            Fl::repeat_timeout(0.05, tick, data);
        }
    };
    Fl::add_timeout(0.05, Quitter::tick, &application);
    EXPECT_EQ(application.run(), 0);
    Fl::remove_timeout(Quitter::tick, &application);
    Application::setQuestion(nullptr);
    std::filesystem::current_path(previous);
    // Exactly two, and in this order: the offer at the start, then the save question on the way
    // out.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "Recover 4 Records recorded until 14:03:00?");
    EXPECT_EQ(questions[1].text, "There is unsaved project data.\nSave now?");
    const Recording::SeriesList& series =
        application.getSession().getOutput().getRecording().getFinishedSeries();
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].size(), 4u);
}

namespace {

// Setup/Calibration... on the textured picture: while it picks, clicks in the view go to it.
class ApplicationCalibrationTest : public ApplicationPointsTest {
protected:
    ApplicationCalibrationTest() {
        command("&Setup/&Calibration...");
        // Null when no such window is shown or it is of another type. A constructor cannot end a
        // test with an assertion, so the tests begin by checking the pointer.
        dialog = dynamic_cast<CalibrationDialog*>(findWindow("Calibration Setup"));
    }
    ~ApplicationCalibrationTest() override {
        if (dialog)
            dialog->hide();
    }

    void press(const char* label) {
        Fl_Button* button = findWidget<Fl_Button>(*dialog, label);
        // An assertion in a helper leaves the helper, not the test; the label in the message tells
        // which button was missing.
        ASSERT_NE(button, nullptr) << label;
        button->do_callback();
    }
    cv::Vec3b shown(int x, int y) { return view().get().at<cv::Vec3b>(y, x); }

    CalibrationDialog* dialog = nullptr;
};

// In OpenCV's order blue, green, red. The pure colour can be compared exactly at the places the
// tests look at.
const cv::Vec3b yellow(0, 255, 255);

TEST_F(ApplicationCalibrationTest, AStickPickedInTheViewSetsTheScaleAndPicksNoPoint) {
    ASSERT_NE(dialog, nullptr);
    press("Pick Stick");
    click(100, 80);
    click(180, 80);
    // The clicks went to the dialog: nothing is followed, and the stick is drawn over the picture.
    EXPECT_TRUE(points().empty());
    EXPECT_TRUE(application.getSession().getOutput().getRecording().getCurrentSeries().empty());
    // Halfway between the two clicks at x 100 and 180, on their common row.
    EXPECT_EQ(shown(140, 80), yellow);
    widget_testing::type(*findWidget<Fl_Float_Input>(*dialog, "Stick length"), "20");
    timer.advance(0.7);
    EXPECT_DOUBLE_EQ(application.getSession().getScale().m, 20.0);
    // The stick is 80 pixels long in the picture and was given the length 20, so the scale becomes
    // 20 units for 80 pixels. The angle is not part of this and stays at 45.
    EXPECT_DOUBLE_EQ(application.getSession().getScale().n, 80.0);
    EXPECT_DOUBLE_EQ(application.getSession().getScale().angle, 45.0);
    // Closed, the dialog draws nothing, and a click picks the point again.
    dialog->hide();
    EXPECT_NE(shown(140, 80), yellow);
    click(60, 60);
    EXPECT_EQ(numbers(), std::vector<unsigned>{1});
}

TEST_F(ApplicationCalibrationTest, WhilePickingAPressOnAPointIsAClickForTheDialog) {
    ASSERT_NE(dialog, nullptr);
    click(100, 100);
    ASSERT_EQ(numbers(), std::vector<unsigned>{1});
    // A copy of the position before the press, since points() reads the present state at each
    // call.
    const Point2D before = points()[0].position;
    press("Pick Origin");
    mouse(FL_PUSH, before.getX(), before.getY());
    mouse(FL_DRAG, before.getX() + 30, before.getY());
    // Let go 30 pixels to the right: a dragged point would land there; a press that is no drag
    // spans no rectangle to zoom to and is a click where it was pressed.
    mouse(FL_RELEASE, before.getX() + 30, before.getY());
    EXPECT_NEAR(points()[0].position.getX(), before.getX(), 0.5);
    EXPECT_NEAR(points()[0].position.getY(), before.getY(), 0.5);
    // The origin is the place of the press and not that of the release 30 pixels further on.
    const Vector2D origin = dialog->getCalibration().frame().getFixedOrigin();
    EXPECT_NEAR(origin[0], before.getX(), 1.0);
    EXPECT_NEAR(origin[1], before.getY(), 1.0);
    // An origin needs one click, so the picking is over and the next click belongs to the view
    // again.
    EXPECT_FALSE(dialog->isPicking());
}

// An origin with y up draws the world axes over the frame, and the status line gives a point
// added in the world's unit.
TEST_F(ApplicationCalibrationTest, TheWorldFrameIsDrawnAndTheStatusLineUsesItsUnit) {
    ASSERT_NE(dialog, nullptr);
    press("Pick Origin");
    click(100, 100);
    tick(*findWidget<Fl_Check_Button>(*dialog, "Y axis points up"), true);
    Fl_Input_Choice* unit = findWidget<Fl_Input_Choice>(*dialog, "Unit");
    ASSERT_NE(unit, nullptr);
    // Setting the value in code does not run the callback, so it is called by hand, as a user's
    // typing would cause it.
    unit->value("cm");
    unit->do_callback();
    timer.advance(0.7);
    const WorldFrame& frame = application.getSession().getProject().calibration.frame();
    EXPECT_EQ(frame.getUnit(), "cm");
    EXPECT_TRUE(frame.isYUp());
    // The x axis runs right from the origin, the y axis up (5 units, 66.7 pixels, long).
    const Vector2D origin = frame.getFixedOrigin();
    // Cut down to whole pixels, because the drawn axes are looked up by pixel.
    const int ox = static_cast<int>(origin[0]);
    const int oy = static_cast<int>(origin[1]);
    // Channel 2 is red and channel 0 blue: the x axis is drawn in red, to the right of the origin,
    // and the y axis in blue. Picture rows grow downwards, so 15 pixels up is oy - 15.
    EXPECT_GT(shown(ox + 15, oy)[2], 150);
    EXPECT_LT(shown(ox + 15, oy)[0], 100);
    EXPECT_GT(shown(ox, oy - 15)[0], 150);
    EXPECT_LT(shown(ox, oy - 15)[2], 100);
    dialog->hide();
    // 40 pixels right of and 20 below the origin, at 0.075 cm a pixel.
    click(origin[0] + 40, origin[1] + 20, true);
    // 40 * 0.075 is 3. The click lies 20 pixels below the origin and y points up, so the second
    // value is 20 * 0.075 = 1.5 with a minus sign.
    EXPECT_EQ(application.getWindow().getEditStatus(), "P1 added at (3, -1.5) cm");
}

// The stick's scale reaches an open scale dialog, which then applies that one, not its own.
TEST_F(ApplicationCalibrationTest, AnOpenScaleDialogShowsTheScaleTheStickSet) {
    ASSERT_NE(dialog, nullptr);
    command("&Setup/&Scale...");
    auto* scaleDialog = dynamic_cast<ScaleDialog*>(findWindow("Scale Setup"));
    ASSERT_NE(scaleDialog, nullptr);
    press("Pick Stick");
    click(100, 80);
    click(100, 130);
    widget_testing::type(*findWidget<Fl_Float_Input>(*dialog, "Stick length"), "10");
    timer.advance(0.7);
    EXPECT_DOUBLE_EQ(scaleDialog->getM(), 10.0);
    // The stick is clicked from y 80 to y 130, so 50 pixels stand for the length of 10.
    EXPECT_DOUBLE_EQ(scaleDialog->getN(), 50.0);
    // Just the angle is edited here, but the dialog applies all three values. Had it kept the
    // numbers from its opening, 120 and 1600 would now overwrite the scale of the stick.
    scaleDialog->setAngle(30.0);
    timer.advance(0.7);
    EXPECT_DOUBLE_EQ(application.getSession().getScale().m, 10.0);
    EXPECT_DOUBLE_EQ(application.getSession().getScale().n, 50.0);
    EXPECT_DOUBLE_EQ(application.getSession().getScale().angle, 30.0);
    scaleDialog->hide();
}

// With a named unit the status line gives a distance in that unit, from the plane positions;
// without one, as before, the scale's number alone.
TEST_F(ApplicationCalibrationTest, TheStatusLineGivesADistanceInTheWorldsUnit) {
    Analysis& analysis = application.getSession().getProject().analysis;
    analysis.setMeasures({Measure(Measure::Kind::Distance, 1, 2)});
    const std::string name = analysis.getMeasures()[0].name();
    click(100, 100);
    click(140, 100, true);
    ASSERT_EQ(numbers(), (std::vector<unsigned>{1, 2}));
    // The points are 40 pixels apart, and 40 * 120 / 1600 is 3. The text ends with the number, as
    // no unit has been named.
    EXPECT_EQ(application.getWindow().getMeasureStatus(), name + " 3");
    application.getSession().getProject().calibration.frame().setUnit("cm");
    // Setting the unit does not draw anything, so the frame is processed again to bring the status
    // line up to date.
    application.processImage();
    EXPECT_EQ(application.getWindow().getMeasureStatus(), name + " 3 cm");
}

// With a perspective and the y axis up, the status line tells every kind of measure with the
// value of its CSV column for the Record shown.
TEST_F(ApplicationCalibrationTest, WithAPerspectiveTheStatusLineTellsTheCsvsValue) {
    Calibration& calibration = application.getSession().getProject().calibration;
    // Corners that form no rectangle, so the scale differs from place to place. A status line that
    // used plain pixel distances would not agree with the table's value.
    calibration.setPlane(
        {Vector2D(20, 20), Vector2D(300, 40), Vector2D(310, 230), Vector2D(10, 200)}, 30, 20);
    calibration.frame().setUnit("cm");
    calibration.frame().setYUp(true);
    click(100, 100);
    click(170, 120, true);
    click(130, 50, true);
    ASSERT_EQ(numbers(), (std::vector<unsigned>{1, 2, 3}));
    struct Case {
        Measure measure;
        // How the status line writes this kind of measure: the name first, then the value with its
        // own precision. The expected text is made from the CSV's number with it.
        const char* format;
    };
    const std::vector<Case> cases = {
        {Measure(Measure::Kind::Distance, 1, 2), "%s %.4g cm"},
        {Measure(Measure::Kind::Strain, 1, 2, 0, 4.0), "%s %.0f \xc2\xb5\xce\xb5"},
        {Measure(Measure::Kind::Angle, 1, 2, 3), "%s %.1f\xc2\xb0"},
        {Measure(Measure::Kind::Inclination, 3, 1), "%s %.1f\xc2\xb0"},
    };
    Analysis& analysis = application.getSession().getProject().analysis;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measure.name());
        analysis.setMeasures({c.measure});
        application.processImage();
        const Recording::Series& series =
            application.getSession().getOutput().getRecording().getCurrentSeries();
        ASSERT_FALSE(series.empty());
        const RecordColumns columns({1, 2, 3}, analysis, calibration);
        std::vector<RecordRow> rows;
        // Turns the series into rows as the export does. The last row belongs to the newest
        // Record, the one the status line describes.
        RecordsCsv::addRows(rows, 1, series, 0, application.getSession().getScale(), columns);
        // A measure may fill several columns. measureValue(0) is the first column of the only
        // measure set; adding the number of its headers less one leads to its last, the one
        // compared with the status line.
        const std::size_t at =
            columns.measureValue(0) + c.measure.columnHeaders(analysis.getStrainUnit()).size() - 1;
        const double csv = rows.back().values[at];
        // Guards the comparison: a missing value on both sides could otherwise pass as an
        // agreement.
        ASSERT_TRUE(std::isfinite(csv));
        char text[128];
        std::snprintf(text, sizeof text, c.format, c.measure.name().c_str(), csv);
        EXPECT_EQ(application.getWindow().getMeasureStatus(), text);
    }
}

// An open calibration dialog edits the project opened since, not the one it was loaded from.
TEST_F(ApplicationCalibrationTest, AnOpenedProjectIsWhatTheOpenDialogEdits) {
    ASSERT_NE(dialog, nullptr);
    Project saved;
    saved.calibration.frame().setUnit("in");
    saved.save(directory.path("inches.xml"));
    answers = {2};
    answerChooser(directory.path("inches.xml"), 0);
    command("&File/&Open/&Project...");
    // The dialog was open all the time and now holds the calibration of the new project; the next
    // line checks that its widget shows it too.
    EXPECT_EQ(dialog->getCalibration().frame().getUnit(), "in");
    EXPECT_STREQ(findWidget<Fl_Input_Choice>(*dialog, "Unit")->value(), "in");
    // An edit made after the opening. Applying it has to keep the unit "in" that came from the
    // file, which fails if the dialog still writes the values it held before.
    tick(*findWidget<Fl_Check_Button>(*dialog, "Y axis points up"), true);
    timer.advance(0.7);
    const WorldFrame& frame = application.getSession().getProject().calibration.frame();
    EXPECT_EQ(frame.getUnit(), "in");
    EXPECT_TRUE(frame.isYUp());
}

} // namespace
