// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "AlertCapture.h"
#include "ChessboardRendering.h"
#include "DialogTimer.h"
#include "MenuCommand.h"
#include "TempDirectory.h"
#include "WidgetTesting.h"
#include "app/Application.h"
#include "app/Project.h"
#include "ui/MainWindow.h"
#include "ui/dialogs/CameraCalibrationDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Float_Input.H>

#include <string>
#include <vector>

namespace {

using widget_testing::findWindow;
using widget_testing::findWindowWith;

char programName[] = "odrel";
char* arguments[] = {programName, nullptr};

const CameraModel truth(600, 600, 322, 238, {-0.25, 0.1, 0, 0, 0}, cv::Size(640, 480));
// A perspective set as seen, before any lens.
const PlaneHomography::Corners seenCorners = {Vector2D(100, 80), Vector2D(540, 90),
                                              Vector2D(530, 400), Vector2D(110, 390)};

// Answers the next file chooser with the name, once the toolkit's loop runs in its wait.
std::string chooserAnswer;
std::string chooserTitle;
void answerChooser(void*) {
    Fl_Window* window = findWindowWith<Fl_File_Input>();
    if (!window) {
        Fl::repeat_timeout(0.05, answerChooser);
        return;
    }
    auto* chooser = static_cast<Fl_File_Chooser*>(window->user_data());
    chooserTitle = chooser->label();
    chooser->value(chooserAnswer.c_str());
    chooser->hide();
}

class ApplicationCameraTest : public testing::Test {
protected:
    ApplicationCameraTest() {
        application.getSession().getProject().calibration.setPlane(seenCorners, 200, 150);
        EXPECT_TRUE(application.getSession().save(directory.path("project.xml")));
        EXPECT_FALSE(application.getSession().hasUnsavedData());
    }

    CameraCalibrationDialog* openDialog() {
        runCommandOf(application.getWindow().getMenuBar(), "&Setup/Calibrate C&amera...");
        return dynamic_cast<CameraCalibrationDialog*>(findWindow(CameraCalibrationDialog::title));
    }

    AlertCapture alerts;
    TempDirectory directory{"odrel-app-camera"};
    DialogTimer timer;
    Application application{1, arguments};
};

// The video is chosen with the application's chooser, calibrated and used: the project's lens
// is the one calibrated, its perspective is seen again through it, and the project is unsaved.
TEST_F(ApplicationCameraTest, UseStoresTheLensInTheProjectAndCancelStoresNothing) {
    const std::string video = directory.path("board.avi");
    ASSERT_TRUE(chessboard_rendering::writeGreyVideo(
        video, chessboard_rendering::Renderer(truth, cv::Size(9, 6), 25.0).views(10, 480.0)));
    CameraCalibrationDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->getModel());
    EXPECT_STREQ(dialog->getSquareInput().label(), "Square Size [length unit]");

    chooserAnswer = video;
    Fl::add_timeout(0.05, answerChooser);
    dialog->getChooseButton().do_callback();
    EXPECT_EQ(chooserTitle, "Choose the chessboard's views");
    ASSERT_EQ(dialog->getViews(), std::vector<std::string>{video});
    ASSERT_TRUE(dialog->calibrate());
    dialog->getCancelButton().do_callback();
    EXPECT_FALSE(application.getSession().getProject().calibration.getLens());
    EXPECT_FALSE(application.getSession().hasUnsavedData());

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->calibrate());
    const CameraModel calibrated = *dialog->getModel();
    dialog->getUseButton().do_callback();
    EXPECT_FALSE(dialog->shown());
    const Calibration& calibration = application.getSession().getProject().calibration;
    ASSERT_TRUE(calibration.getLens());
    EXPECT_EQ(*calibration.getLens(), calibrated);
    ASSERT_TRUE(calibration.getPlane());
    for (int i = 0; i < 4; ++i) {
        const Vector2D corrected = calibrated.undistort(seenCorners[i]);
        EXPECT_NEAR(calibration.getPlane()->getCorners()[i][0], corrected[0], 1e-9);
        EXPECT_NEAR(calibration.getPlane()->getCorners()[i][1], corrected[1], 1e-9);
    }
    EXPECT_TRUE(application.getSession().hasUnsavedData());
    // Opened again, the window shows the project's lens.
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->getModel());
    EXPECT_EQ(*dialog->getModel(), calibrated);
    EXPECT_FALSE(dialog->isModelNew());
    dialog->hide();
}

} // namespace
