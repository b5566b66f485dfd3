// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "DialogTimer.h"
#include "WidgetTesting.h"
#include "geometry/Calibration.h"
#include "geometry/LengthScale.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "ui/dialogs/CalibrationDialog.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Input_Choice.H>

#include <opencv2/core.hpp>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace {

using widget_testing::choiceLabels;
using widget_testing::CountExecutes;
using widget_testing::findWidget;
using widget_testing::tick;
using widget_testing::type;

// Gives each test a shown dialog with a default calibration and the points 1 and 2 to follow.
// Changes made through the widgets wait for the apply delay, so a test changes something, calls
// apply() and then looks at the calibration and at the number of executes.
class CalibrationDialogTest : public testing::Test {
protected:
    CalibrationDialogTest() {
        dialog.addAction(CountExecutes(executes));
        dialog.setMarksChanged([this] { ++marksChanged; });
        dialog.load(Calibration(), LengthScale(), {1, 2});
        dialog.show();
    }
    ~CalibrationDialogTest() override { dialog.hide(); }

    // A failed ASSERT leaves this helper but not the calling test, which goes on without the
    // press.
    void press(const char* label) {
        Fl_Button* button = findWidget<Fl_Button>(dialog, label);
        ASSERT_NE(button, nullptr) << label;
        button->do_callback();
    }
    // ASSERT needs a function that returns void, so a missing field is reported with EXPECT here
    // and the dereference after it still runs. The label must therefore match exactly.
    Fl_Float_Input& field(const char* label) {
        Fl_Float_Input* input = findWidget<Fl_Float_Input>(dialog, label);
        EXPECT_NE(input, nullptr) << label;
        return *input;
    }
    void clickAll(const std::vector<Point2D>& points) {
        for (const Point2D& point : points)
            dialog.picked(point);
    }
    // Runs the pending apply, if any.
    void apply() { timer.advance(Dialog::applyDelay + 0.1); }

    // Declared before the dialog, so it is built first and destroyed after it: the dialog lives
    // wholly within the timer's lifetime.
    DialogTimer timer;
    CalibrationDialog dialog;
    // The actions and callbacks set in the constructor write to these counters. They get their
    // initial zeros before the constructor's body runs, so loading and showing the dialog already
    // counts if it reports anything.
    int executes = 0;
    int marksChanged = 0;
};

TEST_F(CalibrationDialogTest, TheUnitIsChosenOrTypedAndAWrongOneIsRefused) {
    Fl_Input_Choice* unit = findWidget<Fl_Input_Choice>(dialog, "Unit");
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->value(), "mm");
    // Chosen from the list, as the list's callback does.
    unit->value(2);
    // Setting a value from code does not run the widget's callback, so the test calls it as the
    // toolkit would after a user's choice.
    unit->do_callback();
    apply();
    EXPECT_EQ(dialog.getCalibration().frame().getUnit(), "m");
    EXPECT_EQ(executes, 1);
    unit->value("furlong");
    unit->do_callback();
    apply();
    EXPECT_EQ(dialog.getCalibration().frame().getUnit(), "furlong");
    EXPECT_EQ(executes, 2);
    // Longer than a unit's name may be: the field shows the unit held, nothing is applied.
    unit->value("a unit name far too long");
    unit->do_callback();
    apply();
    // Still 2: the refused name started no apply, though the delay has passed.
    EXPECT_EQ(executes, 2);
    EXPECT_EQ(dialog.getCalibration().frame().getUnit(), "furlong");
    EXPECT_STREQ(unit->value(), "furlong");
    EXPECT_NE(dialog.getMessage().find("Not set: unit name out of range"), std::string::npos)
        << dialog.getMessage();
}

TEST_F(CalibrationDialogTest, YUpAndTheAxisAngleAreTakenFromTheFields) {
    Fl_Check_Button* up = findWidget<Fl_Check_Button>(dialog, "Y axis points up");
    ASSERT_NE(up, nullptr);
    tick(*up, true);
    // The degree sign in the label is the single byte B0, and the lookup has to spell it the same
    // way. The bracket after it ends the hex escape, as it is no hex digit.
    type(field("X axis angle [\xB0]"), "30");
    apply();
    EXPECT_TRUE(dialog.getCalibration().frame().isYUp());
    EXPECT_DOUBLE_EQ(dialog.getCalibration().frame().getAxisAngle(), 30.0);
    // The tick and the typed angle fall within one delay, so they share a single execute.
    EXPECT_EQ(executes, 1);
    type(field("X axis angle [\xB0]"), "north");
    apply();
    EXPECT_EQ(executes, 1);
    // Text that is no number is replaced by the angle still held.
    EXPECT_STREQ(field("X axis angle [\xB0]").value(), "30");
}

TEST_F(CalibrationDialogTest, TheOriginIsPickedOrFollowsAPoint) {
    Fl_Choice* origin = findWidget<Fl_Choice>(dialog, "Origin");
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(choiceLabels(*origin),
              (std::vector<std::string>{"Clicked point", "Follows P1", "Follows P2"}));
    press("Pick Origin");
    EXPECT_EQ(dialog.getPick(), CalibrationDialog::Pick::origin);
    dialog.picked(Point2D(40, 30));
    // The origin takes one click, and that click ends the pick.
    EXPECT_FALSE(dialog.isPicking());
    apply();
    EXPECT_EQ(executes, 1);
    EXPECT_EQ(dialog.getCalibration().frame().getFixedOrigin()[0], 40);
    EXPECT_EQ(dialog.getCalibration().frame().getFixedOrigin()[1], 30);
    // A click after the pick is nobody's.
    dialog.picked(Point2D(1, 1));
    EXPECT_EQ(dialog.getCalibration().frame().getFixedOrigin()[0], 40);
    // Item 0 is the clicked point, so item 2 is "Follows P2".
    widget_testing::choose(*origin, 2);
    apply();
    EXPECT_EQ(dialog.getCalibration().frame().getFollowedPoint(), 2u);
    EXPECT_EQ(executes, 2);
}

TEST_F(CalibrationDialogTest, TheAxisRunsFromTheOriginToTheClickedPoint) {
    press("Pick Origin");
    dialog.picked(Point2D(100, 100));
    press("Pick Axis");
    // Straight up on the screen: 90 degrees counter-clockwise.
    dialog.picked(Point2D(100, 40));
    // From (100, 100) to (100, 40) is 0 across and -60 down. Rows grow downwards on the screen
    // while the angle counts counter-clockwise, so the sign of y is turned and the result is +90,
    // not -90.
    EXPECT_NEAR(dialog.getCalibration().frame().getAxisAngle(), 90.0, 1e-9);
    EXPECT_STREQ(field("X axis angle [\xB0]").value(), "90");
    // The origin itself gives no direction: refused, the axis stays.
    press("Pick Axis");
    dialog.picked(Point2D(100, 100));
    EXPECT_NEAR(dialog.getCalibration().frame().getAxisAngle(), 90.0, 1e-9);
    EXPECT_NE(dialog.getMessage().find("Axis not set"), std::string::npos) << dialog.getMessage();
}

TEST_F(CalibrationDialogTest, AnAxisFromAFollowedOriginAsksWhereThePointIs) {
    widget_testing::choose(*findWidget<Fl_Choice>(dialog, "Origin"), 1);
    press("Pick Axis");
    dialog.picked(Point2D(50, 0));
    // No origin finder has been set yet, so the dialog has no position for P1 to measure the axis
    // from.
    EXPECT_NE(dialog.getMessage().find("the origin's point is not in the picture"),
              std::string::npos);
    // The finder returns an optional, so the dialog can ask at the moment of the click and also be
    // told that the point is absent. Here it puts P1 at (0, 0), and a click at (50, 50) gives -45
    // degrees.
    dialog.setOriginFinder([] { return std::optional<Vector2D>(Vector2D(0, 0)); });
    press("Pick Axis");
    // Down and to the right on the screen: -45 degrees.
    dialog.picked(Point2D(50, 50));
    EXPECT_NEAR(dialog.getCalibration().frame().getAxisAngle(), -45.0, 1e-9);
}

TEST_F(CalibrationDialogTest, TheStickSetsTheScaleOnceAndTheAxisWhenTicked) {
    press("Pick Stick");
    dialog.picked(Point2D(10, 200));
    // The stick needs two clicks, so the pick is still open after the first.
    EXPECT_TRUE(dialog.isPicking());
    EXPECT_EQ(dialog.getStickEnds().size(), 1u);
    dialog.picked(Point2D(10, 50));
    EXPECT_FALSE(dialog.isPicking());
    // No length yet: nothing is set until it is typed.
    EXPECT_NE(dialog.getMessage().find("Type the stick's length"), std::string::npos);
    apply();
    EXPECT_EQ(executes, 0);
    // Ticked before the length is typed and applied together with it, which is why one execute
    // covers both the scale and the axis.
    tick(*findWidget<Fl_Check_Button>(dialog, "The stick sets the x axis"), true);
    type(field("Stick length"), "75");
    apply();
    EXPECT_EQ(executes, 1);
    // Taking the scale also clears it, so it is kept in a variable here and the second call below
    // returns nothing.
    const std::optional<LengthScale> scale = dialog.takeScale();
    ASSERT_TRUE(scale);
    EXPECT_DOUBLE_EQ(scale->m, 75.0);
    // The ends (10, 200) and (10, 50) are 150 pixels apart, and those stand for the typed length
    // of 75.
    EXPECT_DOUBLE_EQ(scale->n, 150.0);
    // The angle is the project's, not the stick's.
    EXPECT_DOUBLE_EQ(scale->angle, LengthScale().angle);
    EXPECT_FALSE(dialog.takeScale());
    // The second end lies straight above the first, so the axis from first to second points up: 90
    // degrees.
    EXPECT_NEAR(dialog.getCalibration().frame().getAxisAngle(), 90.0, 1e-9);
    // A lower bound, because the two clicks must be told but further notices do no harm.
    EXPECT_GE(marksChanged, 2);
}

TEST_F(CalibrationDialogTest, TheStickAndTheCornersAreDrawnOverThePicture) {
    // Mat takes rows before columns: the picture is 120 wide and 100 high.
    Image picture(cv::Mat(100, 120, CV_8UC3, cv::Scalar::all(0)));
    dialog.drawOnto(picture);
    // Without a stick or corners, drawing leaves the picture black.
    EXPECT_EQ(cv::countNonZero(picture.get().reshape(1)), 0);
    press("Pick Stick");
    clickAll({Point2D(10, 20), Point2D(90, 20)});
    press("Pick Plane");
    // Two corners of four: the unfinished outline has to be visible while the user is still
    // picking.
    clickAll({Point2D(20, 60), Point2D(60, 60)});
    dialog.drawOnto(picture);
    // The channels are in the order blue, green, red, so this is yellow.
    const cv::Vec3b yellow(0, 255, 255);
    EXPECT_EQ(picture.get().at<cv::Vec3b>(20, 50), yellow); // along the stick
    // Row 15, column 10 is 5 pixels above the stick's end at (10, 20). The line itself runs along
    // row 20, so only the cross can colour this pixel.
    EXPECT_EQ(picture.get().at<cv::Vec3b>(15, 10), yellow); // an end's cross
    EXPECT_EQ(picture.get().at<cv::Vec3b>(60, 40), yellow); // between the first two corners
    // Halfway between row 20 of the stick and row 60 of the corners, where neither may draw.
    EXPECT_EQ(picture.get().at<cv::Vec3b>(40, 50), cv::Vec3b(0, 0, 0));
}

// Four clicks in the order they are made, and whether they go around a rectangle seen in
// perspective. The order matters: the same four points in another order can be refused.
struct RectangleCase {
    const char* name;
    std::array<Point2D, 4> corners;
    bool rectangle;
};

// Lets GoogleTest print the case by its name when a test fails, instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const RectangleCase& c) {
    return out << c.name;
}

class CalibrationDialogPlaneTest : public CalibrationDialogTest,
                                   public testing::WithParamInterface<RectangleCase> {};

// A rectangle that is none is told and stores nothing; a true one is the perspective.
TEST_P(CalibrationDialogPlaneTest, TakesOnlyARectangle) {
    // The sizes come first and set nothing without corners, so the fourth click is what completes
    // the plane.
    type(field("Rectangle width"), "200");
    type(field("Rectangle height"), "100");
    apply();
    ASSERT_EQ(executes, 0);
    press("Pick Plane");
    const RectangleCase& c = GetParam();
    clickAll({c.corners.begin(), c.corners.end()});
    apply();
    EXPECT_FALSE(dialog.isPicking());
    // The corners stay after a refusal too, so they can still be shown.
    EXPECT_EQ(dialog.getCorners().size(), 4u);
    if (c.rectangle) {
        ASSERT_TRUE(dialog.getCalibration().getPlane());
        EXPECT_EQ(dialog.getMessage(), "Plane set");
        EXPECT_EQ(executes, 1);
        // The third corner lies opposite the first, so it maps to (width, height) = (200, 100)
        // wherever it was clicked: (110, 60) in "Square", (110, 70) in "Tilted".
        const Vector2D far = dialog.getCalibration().toPlane(Vector2D(c.corners[2]), LengthScale());
        EXPECT_NEAR(far[0], 200.0, 1e-6);
        EXPECT_NEAR(far[1], 100.0, 1e-6);
        press("Clear Plane");
        apply();
        EXPECT_FALSE(dialog.getCalibration().getPlane());
        EXPECT_EQ(executes, 2);
    } else {
        EXPECT_FALSE(dialog.getCalibration().getPlane());
        EXPECT_EQ(dialog.getMessage(), "Plane not set: the corners do not go around a rectangle");
        EXPECT_EQ(executes, 0);
    }
}

// The two refused cases fail differently. In "ThreeOnALine" the first three corners lie on row 10,
// so the shape is a triangle. In "Crossed" the sides from (10, 10) to (110, 60) and from (110, 10)
// to (10, 60) meet at (60, 35).
INSTANTIATE_TEST_SUITE_P(
    Corners, CalibrationDialogPlaneTest,
    testing::Values(
        RectangleCase{
            "Square", {Point2D(10, 10), Point2D(110, 10), Point2D(110, 60), Point2D(10, 60)}, true},
        RectangleCase{
            "Tilted", {Point2D(20, 10), Point2D(100, 15), Point2D(110, 70), Point2D(10, 60)}, true},
        RectangleCase{"ThreeOnALine",
                      {Point2D(10, 10), Point2D(60, 10), Point2D(110, 10), Point2D(10, 60)},
                      false},
        RectangleCase{"Crossed",
                      {Point2D(10, 10), Point2D(110, 60), Point2D(110, 10), Point2D(10, 60)},
                      false}),
    [](const testing::TestParamInfo<RectangleCase>& info) { return info.param.name; });

TEST_F(CalibrationDialogTest, LoadingShowsTheCalibrationAndDropsThePick) {
    Calibration calibration;
    calibration.frame().setUnit("cm");
    calibration.frame().setYUp(true);
    calibration.frame().followPoint(5);
    calibration.frame().setAxisAngle(-12.5);
    press("Pick Stick");
    dialog.picked(Point2D(3, 4));
    // Loaded in the middle of a stick pick, with one end already clicked. The list of points holds
    // 1 but not the followed 5.
    dialog.load(calibration, LengthScale(), {1});
    EXPECT_FALSE(dialog.isPicking());
    EXPECT_TRUE(dialog.getStickEnds().empty());
    EXPECT_STREQ(findWidget<Fl_Input_Choice>(dialog, "Unit")->value(), "cm");
    EXPECT_EQ(findWidget<Fl_Check_Button>(dialog, "Y axis points up")->value(), 1);
    Fl_Choice& origin = *findWidget<Fl_Choice>(dialog, "Origin");
    // The followed point is offered though it is not followed now.
    EXPECT_EQ(choiceLabels(origin),
              (std::vector<std::string>{"Clicked point", "Follows P1", "Follows P5"}));
    EXPECT_EQ(Dialog::choiceLabel(origin), "Follows P5");
    EXPECT_STREQ(field("X axis angle [\xB0]").value(), "-12.5");
    // Filling the fields from code is no change by the user, so nothing waits to be applied.
    EXPECT_FALSE(dialog.isApplyPending());
    // Hiding the dialog ends a pick.
    press("Pick Origin");
    dialog.hide();
    EXPECT_FALSE(dialog.isPicking());
}

} // namespace
