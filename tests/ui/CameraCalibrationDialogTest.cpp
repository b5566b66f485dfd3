// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "ui/dialogs/CameraCalibrationDialog.h"

#include "ChessboardRendering.h"
#include "TempDirectory.h"
#include "WidgetTesting.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Output.H>

#include <opencv2/imgcodecs.hpp>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using widget_testing::findWidget;
using widget_testing::type;

const cv::Size board(9, 6);
const CameraModel truth(600, 600, 322, 238, {-0.25, 0.1, 0, 0, 0}, cv::Size(640, 480));
// A lens the project holds before the dialog opens.
const CameraModel projectLens(500, 500, 320, 240, {-0.1, 0, 0, 0, 0}, cv::Size(640, 480));

const std::vector<cv::Mat>& views() {
    static const std::vector<cv::Mat> pictures =
        chessboard_rendering::Renderer(truth, board, 25.0).views(12, 480.0);
    return pictures;
}

// The dialog over a project with a lens, its video of the board and the files of the hostile
// cases in a directory of the test's own.
class CameraCalibrationDialogTest : public testing::Test {
protected:
    CameraCalibrationDialogTest() {
        dialog.setUse([this](const CameraModel& lens) { used.push_back(lens); });
        dialog.open(projectLens, "mm");
        Fl::check();
    }
    ~CameraCalibrationDialogTest() override { dialog.hide(); }

    std::string boardVideo() {
        const std::string path = directory.path("board.avi");
        EXPECT_TRUE(chessboard_rendering::writeGreyVideo(path, views()));
        return path;
    }
    // Clicks the button of that label, as a user does.
    void click(const char* label) {
        Fl_Button* button = findWidget<Fl_Button>(dialog, label);
        ASSERT_NE(button, nullptr) << label;
        ASSERT_TRUE(button->active()) << label;
        button->do_callback();
    }
    bool active(const char* label) { return findWidget<Fl_Button>(dialog, label)->active(); }

    TempDirectory directory{"odrel-camera-dialog"};
    CameraCalibrationDialog dialog{480};
    std::vector<CameraModel> used;
};

TEST_F(CameraCalibrationDialogTest, ShowsTheProjectsLensAndTheBoardFieldsWithTheUnit) {
    EXPECT_STREQ(dialog.label(), "Camera Calibration");
    EXPECT_TRUE(dialog.shown());
    EXPECT_TRUE(dialog.modal());
    EXPECT_STREQ(dialog.getSquareInput().label(), "Square Size [mm]");
    EXPECT_STREQ(dialog.getAcrossInput().value(), "9");
    EXPECT_STREQ(dialog.getDownInput().value(), "6");
    ASSERT_TRUE(dialog.getModel());
    EXPECT_EQ(*dialog.getModel(), projectLens);
    EXPECT_NE(dialog.getResult().find("Focal length 500.00 x 500.00 px"), std::string::npos)
        << dialog.getResult();
    // The project's own lens can be saved, but there is nothing new to use.
    EXPECT_TRUE(active("Save Camera File..."));
    EXPECT_FALSE(active("Use"));
    EXPECT_EQ(dialog.getPreview().image(), nullptr);
    dialog.open(std::nullopt, "length unit");
    EXPECT_STREQ(dialog.getSquareInput().label(), "Square Size [length unit]");
    EXPECT_FALSE(active("Save Camera File..."));
}

// Calibrate shows the fit, the counts and the corrected first view; Use hands the model on and
// closes the window.
TEST_F(CameraCalibrationDialogTest, CalibratesAVideoAndUseHandsTheLensOn) {
    dialog.setChoosers(
        [this](const std::string&) { return std::vector<std::string>{boardVideo()}; }, nullptr);
    click("Choose...");
    EXPECT_EQ(dialog.getViews().size(), 1u);
    EXPECT_STREQ(dialog.getViewsOutput().value(), directory.path("board.avi").c_str());
    click("Calibrate");
    EXPECT_EQ(dialog.getMessage(), "");
    ASSERT_TRUE(dialog.getModel());
    EXPECT_TRUE(dialog.isModelNew());
    EXPECT_NEAR(dialog.getModel()->fx(), truth.fx(), 3.0);
    EXPECT_NEAR(dialog.getModel()->distortion().k1, -0.25, 0.02);
    const std::string shown = dialog.getResult();
    EXPECT_NE(shown.find("Views used: " + std::to_string(views().size()) + ", skipped: 0"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Reprojection RMS: 0.0"), std::string::npos) << shown;
    // The preview: the first view, straightened, at the window's preview size and its shape.
    ASSERT_EQ(dialog.getCorrected().size(), cv::Size(640, 480));
    const Fl_Image* preview = dialog.getPreview().image();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->w(), 314);
    EXPECT_EQ(preview->h(), 236);
    EXPECT_TRUE(active("Use"));
    click("Use");
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0], *dialog.getModel());
    EXPECT_FALSE(dialog.shown());
}

TEST_F(CameraCalibrationDialogTest, CancelAndClosingHandNothingOn) {
    dialog.setViews({boardVideo()});
    click("Calibrate");
    ASSERT_TRUE(dialog.isModelNew());
    click("Cancel");
    EXPECT_FALSE(dialog.shown());
    dialog.open(projectLens, "mm");
    click("Calibrate");
    dialog.do_callback(); // the window closed by its frame
    EXPECT_FALSE(dialog.shown());
    EXPECT_TRUE(used.empty());
}

// The toolkit runs between the views: a timer fires while the board is looked for, and the
// window tells how far it is and takes no button.
TEST_F(CameraCalibrationDialogTest, StaysResponsiveWhileItCalibrates) {
    dialog.setViews({boardVideo()});
    struct Seen {
        CameraCalibrationDialog* dialog;
        bool calibrating = false;
        bool buttonsOff = false;
        std::string message;
    } seen{&dialog};
    Fl::add_timeout(
        0.0,
        [](void* data) {
            Seen& s = *static_cast<Seen*>(data);
            s.calibrating = s.dialog->isCalibrating();
            s.buttonsOff = !s.dialog->getUseButton().active() &&
                           !s.dialog->getCalibrateButton().active() &&
                           !s.dialog->getCancelButton().active();
            s.message = s.dialog->getMessage();
        },
        &seen);
    click("Calibrate");
    EXPECT_TRUE(seen.calibrating);
    EXPECT_TRUE(seen.buttonsOff);
    EXPECT_EQ(
        seen.message.rfind("Looking for the board in \"" + directory.path("board.avi") + "\"", 0),
        0u)
        << seen.message;
    EXPECT_FALSE(dialog.isCalibrating());
    EXPECT_TRUE(active("Cancel"));
}

TEST_F(CameraCalibrationDialogTest, SavesAndLoadsTheCameraFile) {
    dialog.setViews({boardVideo()});
    click("Calibrate");
    const CameraModel calibrated = *dialog.getModel();
    const std::string path = directory.path("camera.yml");
    std::string asked;
    dialog.setChoosers(nullptr, [&](const std::string& title) {
        asked = title;
        return path;
    });
    click("Save Camera File...");
    EXPECT_EQ(asked, "Save camera file");
    EXPECT_EQ(dialog.getMessage(), "");
    // A window opened again shows the project's lens; the file brings the calibrated one back.
    dialog.open(projectLens, "mm");
    click("Load Camera File...");
    EXPECT_EQ(asked, "Load a camera file");
    ASSERT_TRUE(dialog.getModel());
    EXPECT_NEAR(dialog.getModel()->fx(), calibrated.fx(), 1e-9);
    EXPECT_NEAR(dialog.getModel()->distortion().k1, calibrated.distortion().k1, 1e-12);
    EXPECT_NE(dialog.getResult().find("Loaded \"" + path + "\""), std::string::npos);
    EXPECT_EQ(dialog.getPreview().image(), nullptr);
    click("Use");
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0], *dialog.getModel());
}

// Each hostile input: its message in the window, the project's lens shown again, nothing to use;
// a good calibration before it is not offered any more.
struct Hostile {
    const char* test;
    const char* name;
    const char* across;
    const char* down;
    const char* square;
    const char* message; // the start of the message
};

class CameraCalibrationHostileTest : public CameraCalibrationDialogTest,
                                     public testing::WithParamInterface<Hostile> {};

TEST_P(CameraCalibrationHostileTest, ShowsTheMessageAndOffersNothing) {
    const Hostile& hostile = GetParam();
    const std::string name = hostile.name;
    std::vector<std::string> paths;
    if (name == "good") {
        paths = {boardVideo()};
    } else if (name == "no board") {
        paths = {directory.path("grey.avi")};
        ASSERT_TRUE(chessboard_rendering::writeGreyVideo(
            paths[0], std::vector<cv::Mat>(8, cv::Mat(480, 640, CV_8U, cv::Scalar(128)))));
    } else if (name == "not a video") {
        paths = {directory.path("notes.avi")};
        std::ofstream(paths[0]) << "not a video\n";
    } else if (name == "missing") {
        paths = {directory.path("missing.avi")};
    } else if (name == "not a picture") {
        paths = {directory.path("a.png"), directory.path("b.png")};
        std::ofstream(paths[0]) << "not a picture\n";
        cv::imwrite(paths[1], views()[0]);
    }
    // A good calibration first, so that a failure must take it back.
    dialog.setViews({boardVideo()});
    click("Calibrate");
    ASSERT_TRUE(dialog.isModelNew());
    dialog.setViews(paths);
    type(dialog.getAcrossInput(), hostile.across);
    type(dialog.getDownInput(), hostile.down);
    type(dialog.getSquareInput(), hostile.square);
    click("Calibrate");
    EXPECT_EQ(dialog.getMessage().rfind(hostile.message, 0), 0u) << dialog.getMessage();
    ASSERT_TRUE(dialog.getModel());
    EXPECT_EQ(*dialog.getModel(), projectLens);
    EXPECT_FALSE(dialog.isModelNew());
    EXPECT_FALSE(active("Use"));
    EXPECT_EQ(dialog.getPreview().image(), nullptr);
    EXPECT_FALSE(dialog.use());
    EXPECT_TRUE(used.empty());
    EXPECT_TRUE(dialog.shown());
    // The window goes on: the good video with the right board calibrates again.
    dialog.setViews({boardVideo()});
    type(dialog.getAcrossInput(), "9");
    type(dialog.getDownInput(), "6");
    type(dialog.getSquareInput(), "25");
    click("Calibrate");
    EXPECT_TRUE(dialog.isModelNew());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CameraCalibrationHostileTest,
    testing::Values(
        Hostile{"NoBoardInTheVideo", "no board", "9", "6", "25",
                "ChessboardCalibration - No board found in \""},
        Hostile{"ABoardOfAnotherSize", "good", "10", "7", "25",
                "ChessboardCalibration - No board found in \""},
        Hostile{"NotAVideo", "not a video", "9", "6", "25",
                "ChessboardCalibration - Cannot open the video"},
        Hostile{"AMissingVideo", "missing", "9", "6", "25",
                "ChessboardCalibration - Cannot open the video"},
        Hostile{"AnUnreadablePicture", "not a picture", "9", "6", "25",
                "ChessboardCalibration - Too few views of the board in the 2 pictures: 1 found"},
        Hostile{"NoViews", "none", "9", "6", "25",
                "Choose a video or pictures of the chessboard first."},
        Hostile{"CornersNotANumber", "good", "nine", "6", "25",
                "The inner corners across and down must be whole"},
        Hostile{"TooFewCorners", "good", "9", "1", "25",
                "The inner corners across and down must be whole"},
        Hostile{"CornersNotWhole", "good", "9", "6.5", "25",
                "The inner corners across and down must be whole"},
        Hostile{"SquareZero", "good", "9", "6", "0", "The square size must be a number above 0."},
        Hostile{"SquareEmpty", "good", "9", "6", "", "The square size must be a number above 0."}),
    [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.test); });

TEST_F(CameraCalibrationDialogTest, ADamagedCameraFileIsRefused) {
    const std::string path = directory.path("camera.yml");
    std::ofstream(path) << "%YAML:1.0\ncamera_matrix: [1, 2\n";
    dialog.setChoosers(nullptr, [&](const std::string&) { return path; });
    click("Load Camera File...");
    EXPECT_EQ(dialog.getMessage().rfind("CameraModel - Cannot read the lens model \"" + path, 0),
              0u)
        << dialog.getMessage();
    EXPECT_EQ(*dialog.getModel(), projectLens);
    EXPECT_FALSE(active("Use"));
    // Saving where nothing can be written is told too.
    dialog.setChoosers(nullptr,
                       [&](const std::string&) { return directory.path("no/camera.yml"); });
    click("Save Camera File...");
    EXPECT_EQ(dialog.getMessage().rfind("CameraModel - Cannot write the lens model", 0), 0u)
        << dialog.getMessage();
}

} // namespace
