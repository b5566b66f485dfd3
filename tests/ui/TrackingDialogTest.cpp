/*
 * Checks the tracking dialog and its termination-criteria dialog from the outside: first the
 * layout, row by row against tables of expected widgets, then the traffic between the widgets and
 * a Tracking stage. Widgets are found by their y position and kind, so moving a row in a dialog
 * means changing the tables and the numbers in the tests. The fixture opens the dialogs through
 * the editor. Applies are delayed, so a test that reads the stage first calls applied(), which
 * moves the timer on until both dialogs have written their values.
 */
#include "ui/dialogs/TrackingDialog.h"

#include "AlertCapture.h"
#include "DialogTimer.h"
#include "TestHost.h"
#include "WidgetTesting.h"
#include "process/tracking/Tracking.h"
#include "ui/ErrorReport.h"
#include "ui/dialogs/TermCriteriaDialog.h"
#include "ui/editors/TrackingEditor.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using widget_testing::choose;
using widget_testing::tick;
using widget_testing::type;

enum class Kind { IntInput, FloatInput, Slider, Button, Choice };

// The widget of a dialog placed at y that is of the given kind.
Fl_Widget* widgetAt(const Fl_Group& dialog, int y, Kind kind) {
    // Returns the first match in child order. The y must match exactly; FLTK places children
    // relative to their window, so the rows of both dialogs count from 0.
    for (int i = 0; i < dialog.children(); ++i) {
        Fl_Widget* widget = dialog.child(i);
        if (widget->y() != y)
            continue;
        // Fl_Float_Input and Fl_Int_Input are told apart by their input type.
        const auto* input = dynamic_cast<Fl_Input*>(widget);
        const bool matches =
            (kind == Kind::IntInput && input && input->input_type() == FL_INT_INPUT) ||
            (kind == Kind::FloatInput && input && input->input_type() == FL_FLOAT_INPUT) ||
            (kind == Kind::Slider && dynamic_cast<Fl_Slider*>(widget)) ||
            (kind == Kind::Button && dynamic_cast<Fl_Button*>(widget)) ||
            (kind == Kind::Choice && dynamic_cast<Fl_Choice*>(widget));
        if (matches)
            return widget;
    }
    return nullptr;
}

// Tries the whole-number input first and then the decimal one, so a caller needs to know the row
// but not the input's type; the layout tables check the type.
Fl_Input& inputAt(const Fl_Group& dialog, int y) {
    Fl_Widget* widget = widgetAt(dialog, y, Kind::IntInput);
    if (!widget)
        widget = widgetAt(dialog, y, Kind::FloatInput);
    EXPECT_NE(widget, nullptr) << "no input at " << y;
    return *static_cast<Fl_Input*>(widget);
}

Fl_Button& buttonAt(const Fl_Group& dialog, int y) {
    Fl_Widget* widget = widgetAt(dialog, y, Kind::Button);
    EXPECT_NE(widget, nullptr) << "no button at " << y;
    return *static_cast<Fl_Button*>(widget);
}

// The row at 360 is "Refine Against Key Frame" in clusterRows.
Fl_Button& keyFrameButton(const Fl_Group& dialog) {
    return buttonAt(dialog, 360);
}

Fl_Slider& sliderAt(const Fl_Group& dialog, int y) {
    Fl_Widget* widget = widgetAt(dialog, y, Kind::Slider);
    EXPECT_NE(widget, nullptr) << "no slider at " << y;
    return *static_cast<Fl_Slider*>(widget);
}

Fl_Choice& typeChoice(const TermCriteriaDialog& dialog) {
    // The choice stands one empty row below the last slider of criteriaRows: 96 + 24 + 24 = 144.
    Fl_Widget* widget = widgetAt(dialog, 144, Kind::Choice);
    EXPECT_NE(widget, nullptr);
    return *static_cast<Fl_Choice*>(widget);
}

// One row of a dialog's layout.
struct Row {
    int y;
    Kind kind;
    const char* label; // null for none
    double minimum;    // sliders only
    double maximum;
    double step;
};

// Names the row in a failed check, which would otherwise not show where in the table the loop was.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "y " << row.y << " " << (row.label ? row.label : "(no label)");
}

void expectRow(const Fl_Group& dialog, const Row& row) {
    const Fl_Widget* widget = widgetAt(dialog, row.y, row.kind);
    // ASSERT leaves only this function, so the caller's loop still goes on to the remaining rows.
    ASSERT_NE(widget, nullptr) << row;
    // These numbers hold for a dialog 480 wide: 480 * 0.33 = 158.4 and 480 * 0.67 = 321.6, both
    // truncated. A dialog of another width cannot be checked with this function.
    EXPECT_EQ(widget->x(), 158) << row;
    EXPECT_EQ(widget->w(), 321) << row;
    EXPECT_EQ(widget->h(), 24) << row;
    if (row.label)
        EXPECT_STREQ(widget->label(), row.label) << row;
    else
        EXPECT_EQ(widget->label(), nullptr) << row;
    // The shared callback with the widget itself as user data.
    EXPECT_EQ(widget->callback(), &Dialog::widgetCallback) << row;
    // Without it the shared callback could not tell which widget changed.
    EXPECT_EQ(widget->user_data(), widget) << row;
    if (row.kind == Kind::Slider) {
        const auto* slider = static_cast<const Fl_Slider*>(widget);
        EXPECT_EQ(slider->type(), FL_HOR_NICE_SLIDER) << row;
        EXPECT_EQ(slider->minimum(), row.minimum) << row;
        EXPECT_EQ(slider->maximum(), row.maximum) << row;
        // FLTK keeps a step as a fraction, 0.005 as 5 / 1000, so the step is compared with a
        // tolerance and the bounds exactly.
        EXPECT_DOUBLE_EQ(slider->step(), row.step) << row;
        if (row.label) {
            EXPECT_EQ(slider->align(), FL_ALIGN_LEFT) << row;
        }
    }
}

// Each row is 24 high. A value takes an input and, right below, its slider; an empty row follows,
// so the next value starts 72 further down. The last row gives the dialog's height: 96 + 24 = 120.
const std::vector<Row> trackerRows{
    {0, Kind::IntInput, "Search Window Size", 0, 0, 0},
    {24, Kind::Slider, "[px] x [px]", 0, 255, 1},
    {72, Kind::IntInput, "Max. Pyramid Level", 0, 0, 0},
    {96, Kind::Slider, nullptr, 0, 255, 1},
};

// Carries on where the tracker rows stop, at 72 + 72 = 144. The three buttons from 360 on follow
// one another without a gap, and the last row gives the height 504 + 24 = 528.
const std::vector<Row> clusterRows{
    {144, Kind::IntInput, "Cluster Window Size", 0, 0, 0},
    {168, Kind::Slider, "[px] x [px]", 0, 50, 1},
    {216, Kind::FloatInput, "Density", 0, 0, 0},
    {240, Kind::Slider, "[%]", 0, 100, 1},
    {288, Kind::IntInput, "Range", 0, 0, 0},
    {312, Kind::Slider, "[px]", 0, 1000, 1},
    {360, Kind::Button, "Refine Against Key Frame", 0, 0, 0},
    {384, Kind::Button, "Affine Key Frame Match", 0, 0, 0},
    {408, Kind::Button, "Re-acquire Lost Points", 0, 0, 0},
    {432, Kind::FloatInput, "Renewal Threshold", 0, 0, 0},
    {456, Kind::Slider, "[match score]", 0, 1, 0.01},
    {504, Kind::Button, "Termination Criteria...", 0, 0, 0},
};

// The y starts at 0 again because this dialog is a window of its own. Its type choice is not
// listed: it carries no user data, which expectRow() would refuse, so the layout test checks it
// separately.
const std::vector<Row> criteriaRows{
    {0, Kind::IntInput, "Max. Iterations", 0, 0, 0},
    {24, Kind::Slider, nullptr, 0, 1000, 10},
    {72, Kind::FloatInput, "Epsilon", 0, 0, 0},
    {96, Kind::Slider, nullptr, 0, 1, 0.005},
};

// The tracker's part alone, as only a derived dialog builds it.
class BareTrackerDialog : public TrackerDialog {
public:
    BareTrackerDialog() : TrackerDialog(480, "Tracker") {}
};

TEST(TrackingDialogLayout, TheTrackerPartIs120High) {
    BareTrackerDialog dialog;
    EXPECT_EQ(dialog.w(), 480);
    EXPECT_EQ(dialog.h(), 120);
    EXPECT_EQ(dialog.children(), 4);
    for (const Row& row : trackerRows)
        expectRow(dialog, row);
}

TEST(TrackingDialogLayout, TheTrackingDialogAddsTheClusterAndKeyFramePartsAndIs528High) {
    TrackingDialog dialog(480, "Tracking");
    EXPECT_STREQ(dialog.label(), "Tracking");
    EXPECT_EQ(dialog.h(), 528);
    // 4 tracker rows and 12 cluster rows: a widget added to the dialog but not to the tables fails
    // here.
    EXPECT_EQ(dialog.children(), 16);
    for (const Row& row : trackerRows)
        expectRow(dialog, row);
    for (const Row& row : clusterRows)
        expectRow(dialog, row);
}

TEST(TrackingDialogLayout, TheTermCriteriaDialogIs168HighAndListsTheKindsInOrder) {
    TrackingDialog tracking(480, "Tracking");
    TermCriteriaDialog& dialog = tracking.getTermCriteriaDialog();
    // Two calls must give the same dialog, not a fresh one each time.
    EXPECT_EQ(&tracking.getTermCriteriaDialog(), &dialog);
    EXPECT_STREQ(dialog.label(), "Termination Criteria");
    EXPECT_EQ(dialog.w(), 480);
    EXPECT_EQ(dialog.h(), 168);
    // No parent means a top-level window, not a group inside the tracking dialog.
    EXPECT_EQ(dialog.parent(), nullptr);
    for (const Row& row : criteriaRows)
        expectRow(dialog, row);
    const Fl_Choice& choice = typeChoice(dialog);
    EXPECT_STREQ(choice.label(), "Type");
    EXPECT_EQ(choice.x(), 158);
    EXPECT_EQ(choice.w(), 321);
    EXPECT_EQ(choice.callback(), &Dialog::widgetCallback);
    EXPECT_EQ(choice.user_data(), nullptr);
    EXPECT_TRUE(choice.active());
    ASSERT_EQ(choice.size(), 4); // three items and the end mark
    EXPECT_STREQ(choice.menu()[0].label(), "Limit Iterations");
    EXPECT_STREQ(choice.menu()[1].label(), "Limit Epsilon");
    EXPECT_STREQ(choice.menu()[2].label(), "Limit Both");
}

TEST(TrackingDialogLayout, TheTypeChoiceStartsInactiveAndTakesOnlyLabels) {
    TermCriteriaDialog dialog(300);
    EXPECT_EQ(dialog.w(), 300);
    Fl_Choice& choice = typeChoice(dialog);
    // 300 * 0.33 and 300 * (1 - 0.33), truncated.
    EXPECT_EQ(choice.x(), 99);
    // On paper 300 * 0.67 is 201, but 1 - 0.33 in binary falls just short of 0.67, so the product
    // is slightly under 201 and truncates to 200.
    EXPECT_EQ(choice.w(), 200);
    EXPECT_FALSE(choice.active());
    // An empty label adds no item, so the choice stays inactive until the first real label
    // arrives.
    dialog.addType("");
    EXPECT_FALSE(choice.active());
    EXPECT_EQ(choice.size(), 0);
    dialog.addType("Limit Both");
    EXPECT_TRUE(choice.active());
    dialog.selectType("Limit Both");
    EXPECT_EQ(dialog.getType(), "Limit Both");
    // Labels are compared with their case. An unknown one leaves nothing selected, and getType()
    // then answers with an empty string.
    dialog.selectType("limit both");
    EXPECT_EQ(dialog.getType(), "");
}

// A tracking stage whose set-up runs on a test host; errors are collected, not shown.
class TrackingSetup : public testing::Test {
protected:
    // The members are built before this body runs, so the host gets the address of a finished
    // stage.
    TrackingSetup() { host.chain = &tracking; }

    // Leaves one apply pending in each dialog, because loading the settings counts as a change. A
    // test that looks at later applies calls applied() first to get these out of the way.
    TrackingDialog& openDialog() {
        editor.show();
        EXPECT_NE(editor.getDialog(), nullptr);
        return *editor.getDialog();
    }
    TermCriteriaDialog& criteriaDialog() { return editor.getDialog()->getTermCriteriaDialog(); }
    // Waits until the pending applies have run.
    void applied() {
        // One advance past the delay serves both dialogs; the extra 0.2 keeps clear of the exact
        // deadline.
        timer.advance(Dialog::applyDelay + 0.2);
        EXPECT_FALSE(editor.getDialog()->isApplyPending());
        EXPECT_FALSE(criteriaDialog().isApplyPending());
    }

    // The order matters: members are destroyed in reverse, so the editor ends before the stage and
    // the host it was given, and the timer and the alert capture outlast them all.
    DialogTimer timer;
    const AlertCapture alerts;
    TestHost host;
    Tracking tracking;
    TrackingEditor editor{tracking, host.processing()};
};

TEST_F(TrackingSetup, OpeningLoadsTheSettingsAndAppliesThemOnceInEachDialog) {
    tracking.getTracker().setSearchWinSize(44);
    // The count runs over the whole process, so only the difference says something about this
    // test.
    const int errors = ErrorReport::count();
    TrackingDialog& dialog = openDialog();
    EXPECT_TRUE(dialog.shown());
    EXPECT_STREQ(dialog.label(), "Tracking");
    EXPECT_EQ(dialog.w(), 480);
    EXPECT_STREQ(inputAt(dialog, 0).value(), "44");
    EXPECT_STREQ(inputAt(dialog, 72).value(), "3");
    EXPECT_STREQ(inputAt(dialog, 144).value(), "20");
    // The stage holds the density as a fraction and the dialog shows a percentage: 0.3 appears as
    // 30, and applying 30 gives 0.3 again.
    EXPECT_STREQ(inputAt(dialog, 216).value(), "30");
    EXPECT_STREQ(inputAt(dialog, 288).value(), "10");
    EXPECT_EQ(keyFrameButton(dialog).value(), 1);
    EXPECT_EQ(buttonAt(dialog, 384).value(), 1);
    EXPECT_EQ(buttonAt(dialog, 408).value(), 1);
    EXPECT_STREQ(inputAt(dialog, 432).value(), "0.93");
    EXPECT_STREQ(inputAt(criteriaDialog(), 0).value(), "20");
    EXPECT_STREQ(inputAt(criteriaDialog(), 72).value(), "0.03");
    EXPECT_EQ(criteriaDialog().getType(), "Limit Both");
    EXPECT_TRUE(dialog.isApplyPending());
    EXPECT_TRUE(criteriaDialog().isApplyPending());
    // Opening alone processes nothing; the work waits for the delay.
    EXPECT_EQ(host.processed, 0);

    applied();
    // One run for each dialog.
    EXPECT_EQ(host.processed, 2);
    EXPECT_EQ(ErrorReport::count(), errors);
    EXPECT_EQ(tracking.getTracker().getSearchWinSize(), 44u);
    EXPECT_EQ(tracking.getTracker().getMaxPyramidLevel(), 3u);
    EXPECT_EQ(tracking.getClusterWinSize(), 20u);
    EXPECT_DOUBLE_EQ(tracking.getClusterDensity(), 0.3);
    EXPECT_EQ(tracking.getPixelRange(), 10u);
    EXPECT_TRUE(tracking.isKeyFrameRefined());
    EXPECT_EQ(tracking.getRenewalThreshold(), 0.93);
    const TermCriteria& criteria = tracking.getTracker().getTermCriteria();
    EXPECT_EQ(criteria.getMaxIterations(), 20);
    EXPECT_EQ(criteria.getEpsilon(), 0.03);
    // The type is made of bits, as in OpenCV: 1 limits the iterations, 2 the epsilon, and 3 is
    // both.
    EXPECT_EQ(criteria.getType(), 3);
}

TEST_F(TrackingSetup, ASecondOpeningReusesTheDialogsAndLoadsTheCurrentValues) {
    TrackingDialog& dialog = openDialog();
    TermCriteriaDialog& criteria = criteriaDialog();
    applied();
    // These changes bypass the dialogs, so the widgets are out of date until show() loads them
    // again.
    tracking.getTracker().setSearchWinSize(24);
    tracking.getTracker().getTermCriteria().setType(1);
    tracking.setPixelRange(0);
    editor.show();
    EXPECT_EQ(editor.getDialog(), &dialog);
    EXPECT_EQ(&criteriaDialog(), &criteria);
    EXPECT_STREQ(inputAt(dialog, 0).value(), "24");
    EXPECT_STREQ(inputAt(dialog, 288).value(), "0");
    EXPECT_EQ(criteria.getType(), "Limit Iterations");
    applied();
    // Zero is a value like any other here: it is shown as "0" and written back, not replaced by a
    // default.
    EXPECT_EQ(tracking.getPixelRange(), 0u);
    EXPECT_EQ(tracking.getTracker().getTermCriteria().getType(), 1);
}

// Text typed into an input, what the input and its slider show then, and what the apply gives.
struct Typed {
    const char* name;
    bool criteria; // in the termination-criteria dialog
    int y;
    const char* text;
    const char* shown;
    double slider;
};

// Keeps failure messages to the case's name.
std::ostream& operator<<(std::ostream& out, const Typed& typed) {
    return out << typed.name;
}

class TrackingTyping : public TrackingSetup, public testing::WithParamInterface<Typed> {};

TEST_P(TrackingTyping, InputsAreClampedButNotRoundedAndApplied) {
    openDialog();
    // Lets the two applies of the opening run first, so that the pending apply checked below can
    // only come from the typed text.
    applied();
    // Both branches are cast to the base class because a conditional needs one common type.
    Dialog& dialog = GetParam().criteria ? static_cast<Dialog&>(criteriaDialog())
                                         : static_cast<Dialog&>(*editor.getDialog());
    type(inputAt(dialog, GetParam().y), GetParam().text);
    EXPECT_STREQ(inputAt(dialog, GetParam().y).value(), GetParam().shown);
    // An input's slider is the next row, 24 below it.
    EXPECT_EQ(sliderAt(dialog, GetParam().y + 24).value(), GetParam().slider);
    EXPECT_TRUE(dialog.isApplyPending());
    applied();
    // Two runs from the opening and one from the typed text; the dialog that was not touched adds
    // none.
    EXPECT_EQ(host.processed, 3);
}

// Values above the range are pulled back to its upper end, such as 1500 to 1000. Values between
// two slider steps stay as typed: 37 with a step of 10, 12.5 with a step of 1, 0.875 with a step
// of 0.01. The names become part of the test names, so they must differ from each other and hold
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Inputs, TrackingTyping,
    testing::Values(Typed{"SearchWindowAbove255", false, 0, "300", "255", 255},
                    Typed{"PyramidLevelAbove255", false, 72, "300", "255", 255},
                    Typed{"ClusterWindow", false, 144, "7", "7", 7},
                    Typed{"DensityFraction", false, 216, "12.5", "12.5", 12.5},
                    Typed{"RangeAbove1000", false, 288, "1500", "1000", 1000},
                    Typed{"RenewalThresholdAboveOne", false, 432, "1.5", "1", 1},
                    Typed{"RenewalThresholdOffStep", false, 432, "0.875", "0.875", 0.875},
                    Typed{"IterationsOffStep", true, 0, "37", "37", 37},
                    Typed{"EpsilonOffStep", true, 72, "0.03", "0.03", 0.03},
                    Typed{"EpsilonAboveRange", true, 72, "1.5", "1", 1}),
    [](const testing::TestParamInfo<Typed>& info) { return std::string(info.param.name); });

TEST_F(TrackingSetup, TypedValuesReachTheStage) {
    TrackingDialog& dialog = openDialog();
    applied();
    // All edits come before a single applied(), so each dialog's apply has to carry every changed
    // field and not just the last one touched.
    type(inputAt(dialog, 0), "300");
    type(inputAt(dialog, 72), "2");
    type(inputAt(dialog, 144), "9");
    type(inputAt(dialog, 216), "45");
    type(inputAt(dialog, 288), "1500");
    tick(keyFrameButton(dialog), false);
    tick(buttonAt(dialog, 384), false);
    tick(buttonAt(dialog, 408), false);
    type(inputAt(dialog, 432), "0.8");
    type(inputAt(criteriaDialog(), 0), "37");
    type(inputAt(criteriaDialog(), 72), "0.03");
    // Index 1 is "Limit Epsilon", which the stage stores as type 2.
    choose(typeChoice(criteriaDialog()), 1);
    applied();
    EXPECT_EQ(tracking.getTracker().getSearchWinSize(), 255u);
    EXPECT_EQ(tracking.getTracker().getMaxPyramidLevel(), 2u);
    EXPECT_EQ(tracking.getClusterWinSize(), 9u);
    // 45 percent arrives as 0.45.
    EXPECT_DOUBLE_EQ(tracking.getClusterDensity(), 0.45);
    EXPECT_EQ(tracking.getPixelRange(), 1000u);
    EXPECT_FALSE(tracking.isKeyFrameRefined());
    EXPECT_FALSE(tracking.isAffineKeyFrameMatch());
    EXPECT_FALSE(tracking.isReacquiring());
    EXPECT_EQ(tracking.getRenewalThreshold(), 0.8);
    const TermCriteria& criteria = tracking.getTracker().getTermCriteria();
    EXPECT_EQ(criteria.getMaxIterations(), 37);
    EXPECT_EQ(criteria.getEpsilon(), 0.03);
    EXPECT_EQ(criteria.getType(), 2);
}

TEST_F(TrackingSetup, WithoutASelectedKindTheTypeStays) {
    openDialog();
    applied();
    Fl_Choice& choice = typeChoice(criteriaDialog());
    // A null item clears the selection, so the callback below runs with no kind picked.
    choice.value(static_cast<const Fl_Menu_Item*>(nullptr));
    choice.do_callback();
    EXPECT_TRUE(criteriaDialog().isApplyPending());
    applied();
    // The apply did run, but left the type at the 3 that was loaded on opening.
    EXPECT_EQ(tracking.getTracker().getTermCriteria().getType(), 3);
}

TEST_F(TrackingSetup, TextThatIsNoNumberIsRefusedAndAppliesNothing) {
    TrackingDialog& dialog = openDialog();
    applied();
    // A decimal input lets a lone "-" or "." be typed, though neither reads as a number. The input
    // then goes back to its last good value and no apply is scheduled.
    type(inputAt(dialog, 216), "-");
    EXPECT_STREQ(inputAt(dialog, 216).value(), "30");
    EXPECT_FALSE(dialog.isApplyPending());
    type(inputAt(criteriaDialog(), 72), ".");
    EXPECT_STREQ(inputAt(criteriaDialog(), 72).value(), "0.03");
    EXPECT_FALSE(criteriaDialog().isApplyPending());
}

TEST_F(TrackingSetup, MovingTheEpsilonSliderGivesMultiplesOfItsStep) {
    openDialog();
    TermCriteriaDialog& dialog = criteriaDialog();
    dialog.show();
    Fl::flush();
    Fl_Slider& slider = sliderAt(dialog, 96);
    // Press and drag the slider with the pointer at a few places along it.
    for (int x : {slider.x() + 40, slider.x() + 123, slider.x() + 250}) {
        // FLTK's handlers read the pointer and the buttons from these globals, so setting them
        // takes the place of real mouse events.
        Fl::e_x = x;
        Fl::e_y = slider.y() + slider.h() / 2;
        Fl::e_state = FL_BUTTON1;
        slider.handle(FL_PUSH);
        // The pointer moves on before the drag, so the value checked comes from dragging and not
        // just from the press.
        Fl::e_x = x + 7;
        slider.handle(FL_DRAG);
        slider.handle(FL_RELEASE);
        // The state is global and would make the button look held to later events.
        Fl::e_state = 0;
        const double steps = slider.value() / 0.005;
        // 0.005 has no exact binary form, so the quotient is only close to a whole number, hence
        // the tolerance.
        EXPECT_NEAR(steps, std::round(steps), 1e-9) << slider.value();
        EXPECT_GT(slider.value(), 0.0);
        EXPECT_EQ(std::string(inputAt(dialog, 72).value()), Dialog::toText(slider.value()));
    }
    applied();
    // The last of the three drags is what reaches the stage, and the exact comparison shows that
    // nothing is lost on the way.
    EXPECT_EQ(tracking.getTracker().getTermCriteria().getEpsilon(), slider.value());
}

TEST_F(TrackingSetup, TheButtonShowsTheTermCriteriaDialogAgain) {
    TrackingDialog& dialog = openDialog();
    applied();
    TermCriteriaDialog& criteria = criteriaDialog();
    // Hidden first, so that only the button can be the reason it is shown afterwards.
    criteria.hide();
    Fl_Widget* button = widgetAt(dialog, 504, Kind::Button);
    ASSERT_NE(button, nullptr);
    button->do_callback();
    EXPECT_TRUE(criteria.shown());
    EXPECT_EQ(&criteriaDialog(), &criteria);
    // The button uses the shared callback too, so pressing it schedules an apply just as a changed
    // value does.
    EXPECT_TRUE(dialog.isApplyPending());
    applied();
}

TEST_F(TrackingSetup, ThePendingApplyEndsWithTheEditor) {
    // A stage and an editor apart from the fixture's, on the heap so that both can be destroyed in
    // the middle of the test.
    auto stage = std::make_unique<Tracking>();
    auto stageEditor = std::make_unique<TrackingEditor>(*stage, host.processing());
    stageEditor->show();
    ASSERT_TRUE(stageEditor->getDialog()->isApplyPending());
    // The editor goes first because it works on the stage. Its dialog goes with it and must take
    // the pending apply along.
    stageEditor.reset();
    stage.reset();
    // Past the delay, a timeout left behind would reach deleted objects or raise the host's count.
    timer.advance(Dialog::applyDelay + 0.2);
    EXPECT_EQ(host.processed, 0);
}

} // namespace
