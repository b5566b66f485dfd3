// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "AlertCapture.h"
#include "DialogTimer.h"
#include "WidgetTesting.h"
#include "ui/ErrorReport.h"
#include "ui/dialogs/ScaleDialog.h"
#include "ui/dialogs/SetupDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Slider.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using widget_testing::CountExecutes;
using widget_testing::findWidget;
using widget_testing::tick;
using widget_testing::type;

// Kept apart from the action, so that the test can read the results whichever copy of the action
// ran.
struct ScaleSeen {
    int executed = 0;
    double m = 0.0;
    double n = 0.0;
    double angle = 0.0;
};

// Reads the dialog's scale the way the application's apply does.
class ReadScale : public Dialog::Action {
public:
    ReadScale(ScaleDialog& dialog, ScaleSeen& seen) : dialog(&dialog), seen(&seen) {}
    // The copy holds the same two pointers, so a clone reads the same dialog and reports into the
    // same ScaleSeen. Both must outlive its last execute.
    Action* clone() const override { return new ReadScale(*this); }
    void execute() override {
        ++seen->executed;
        seen->m = dialog->getM();
        seen->n = dialog->getN();
        seen->angle = dialog->getAngle();
    }

private:
    ScaleDialog* dialog;
    ScaleSeen* seen;
};

class ScaleDialogTest : public testing::Test {
protected:
    void SetUp() override {
        // The action is added before the fields get values, so the first apply is already counted.
        dialog.addAction(ReadScale(dialog, seen));
        dialog.show();
        // Labels are matched as written, including the two spaces in the one for N.
        m = findWidget<Fl_Float_Input>(dialog, "M [length unit]");
        n = findWidget<Fl_Float_Input>(dialog, "N  [px]");
        angle = findWidget<Fl_Float_Input>(dialog, "Angle [\xB0]");
        // The slider carries no label, so it is looked up with null.
        slider = findWidget<Fl_Slider>(dialog, nullptr);
        // Fatal in SetUp, which makes GoogleTest skip the test's body, so the tests use the four
        // pointers unchecked.
        ASSERT_TRUE(m && n && angle && slider);
    }

    // What the application's scale command does on every opening, then the apply it schedules.
    void openWithStartValues() {
        dialog.setM(120);
        dialog.setN(1600);
        dialog.setAngle(45);
        // Longer than the half second an apply waits. The three setters together cause one run, so
        // tests that start here expect a count of 2 after their own change.
        timer.advance(0.6);
        ASSERT_EQ(seen.executed, 1);
    }

    // Declared before the dialog, as are the alerts, so both are in place when it is built and
    // still there when it is destroyed.
    DialogTimer timer;
    const AlertCapture alerts; // an error report must not open a modal alert box in a test
    ScaleDialog dialog;
    ScaleSeen seen;
    Fl_Float_Input* m = nullptr;
    Fl_Float_Input* n = nullptr;
    Fl_Float_Input* angle = nullptr;
    Fl_Slider* slider = nullptr;
};

TEST_F(ScaleDialogTest, Layout) {
    EXPECT_STREQ(dialog.label(), "Scale Setup");
    EXPECT_EQ(dialog.w(), 480);
    EXPECT_EQ(dialog.h(), 120);
    // Rows are 24 high. The one at 48 is left out of this list, and the slider's row ends at 96 +
    // 24 = 120, the dialog's height.
    const std::vector<std::pair<Fl_Widget*, int>> rows = {
        {m, 0}, {n, 24}, {angle, 72}, {slider, 96}};
    for (const auto& [widget, y] : rows) {
        EXPECT_EQ(widget->x(), 158);
        EXPECT_EQ(widget->y(), y);
        EXPECT_EQ(widget->w(), 321);
        EXPECT_EQ(widget->h(), 24);
    }
    EXPECT_EQ(slider->type(), FL_HOR_NICE_SLIDER);
    EXPECT_EQ(slider->minimum(), 5);
    EXPECT_EQ(slider->maximum(), 85);
    EXPECT_EQ(slider->step(), 0.5);
    // M and N carry no user data, while the angle's field and the slider each carry a pointer to
    // themselves.
    EXPECT_EQ(m->user_data(), nullptr);
    EXPECT_EQ(n->user_data(), nullptr);
    EXPECT_EQ(angle->user_data(), angle);
    EXPECT_EQ(slider->user_data(), slider);
    // Showing the dialog does not schedule an apply; setting a value does.
    EXPECT_FALSE(dialog.isApplyPending());
}

// The label holds the single byte 0xB0; the toolkit must show it as the degree sign, exactly as
// it shows the sign's UTF-8 form.
TEST_F(ScaleDialogTest, AngleLabelShowsTheDegreeSign) {
    const std::string label = angle->label();
    EXPECT_EQ(label, std::string("Angle [") + char(0xB0) + "]");
    // Draws the text off screen and returns the pixels, so two spellings can be compared by what
    // they look like.
    auto render = [](const char* text) {
        const int w = 120, h = 30;
        Fl_Image_Surface surface(w, h);
        surface.set_current();
        // The background is painted first, so that pixels the text does not touch are the same in
        // every rendering.
        fl_color(FL_WHITE);
        fl_rectf(0, 0, w, h);
        fl_color(FL_BLACK);
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        fl_draw(text, 4, 20);
        // The surface hands over a new image that the caller must delete.
        std::unique_ptr<Fl_RGB_Image> image(surface.image());
        // Later drawing would otherwise still go to the surface, which is destroyed on return.
        Fl_Display_Device::display_device()->set_current();
        const unsigned char* data = reinterpret_cast<const unsigned char*>(image->data()[0]);
        // The bytes are copied out before the image is freed: width times height times bytes per
        // pixel, 120 * 30 * 3 = 10800 for RGB.
        return std::vector<unsigned char>(data, data + w * h * image->d());
    };
    EXPECT_EQ(render(label.c_str()), render("Angle [\xC2\xB0]"));
    // A control: two blank or clipped renderings would also be equal, so a different character has
    // to give different pixels.
    EXPECT_NE(render(label.c_str()), render("Angle [o]"));
}

TEST_F(ScaleDialogTest, OpensWithTheValuesSetAndAppliesThemOnce) {
    dialog.setM(120);
    dialog.setN(1600);
    dialog.setAngle(45);
    EXPECT_STREQ(m->value(), "120");
    EXPECT_STREQ(n->value(), "1600");
    EXPECT_STREQ(angle->value(), "45");
    EXPECT_EQ(slider->value(), 45);
    EXPECT_TRUE(dialog.isApplyPending());
    timer.advance(0.6);
    EXPECT_EQ(seen.executed, 1);
    EXPECT_EQ(seen.m, 120);
    EXPECT_EQ(seen.n, 1600);
    EXPECT_EQ(seen.angle, 45);
}

// The setter limits the value to the slider's 5 to 85 and does not reject it, and the field shows
// the limited number.
TEST_F(ScaleDialogTest, SetAngleOutsideTheRangeIsClamped) {
    dialog.setAngle(90);
    EXPECT_EQ(dialog.getAngle(), 85);
    EXPECT_STREQ(angle->value(), "85");
}

struct AngleCase {
    const char* typed;
    double slider;
    const char* shown;
};

std::ostream& operator<<(std::ostream& out, const AngleCase& c) {
    return out << '"' << c.typed << "\" gives " << c.shown;
}

class TypedAngleTest : public ScaleDialogTest, public testing::WithParamInterface<AngleCase> {};

TEST_P(TypedAngleTest, SliderAndFieldAgree) {
    openWithStartValues();
    // Typing is a second change after the opening one, so the count goes from 1 to 2 below.
    type(*angle, GetParam().typed);
    EXPECT_EQ(slider->value(), GetParam().slider);
    EXPECT_STREQ(angle->value(), GetParam().shown);
    timer.advance(0.6);
    EXPECT_EQ(seen.executed, 2);
    EXPECT_EQ(seen.angle, GetParam().slider);
}

// Typed angles are limited to 5 to 85 but not rounded to the slider's step: 12.25 stays although
// the step is 0.5, while 2 becomes 5 and 100 becomes 85.
INSTANTIATE_TEST_SUITE_P(Angles, TypedAngleTest,
                         testing::Values(AngleCase{"100", 85, "85"}, AngleCase{"90", 85, "85"},
                                         AngleCase{"12.25", 12.25, "12.25"}, AngleCase{"2", 5, "5"},
                                         AngleCase{"5", 5, "5"}));

TEST_F(ScaleDialogTest, DraggingTheSliderGivesMultiplesOfTheStep) {
    openWithStartValues();
    // FLTK widgets read the mouse position from these globals, so they must be set before each
    // handle call.
    Fl::e_y = slider->y() + slider->h() / 2;
    Fl::e_x = slider->x() + 100;
    ASSERT_TRUE(slider->handle(FL_PUSH));
    std::vector<double> values;
    // Offsets run from 7 to 319 in steps of 13, which gives 25 positions across the width of 321.
    for (int x = slider->x() + 7; x < slider->x() + slider->w(); x += 13) {
        Fl::e_x = x;
        slider->handle(FL_DRAG);
        values.push_back(slider->value());
        // 0.5 and its multiples are exact in binary, so the remainder can be compared with 0
        // without a tolerance.
        EXPECT_EQ(std::fmod(slider->value(), 0.5), 0.0) << slider->value();
        EXPECT_EQ(Dialog::toText(slider->value()), angle->value());
    }
    slider->handle(FL_RELEASE);
    // A slider stuck at one value would pass the checks in the loop, so the drag must also have
    // raised it.
    EXPECT_LT(values.front(), values.back());
}

TEST_F(ScaleDialogTest, ChangingOnlyMKeepsNAndTheAngle) {
    openWithStartValues();
    type(*m, "200");
    timer.advance(0.6);
    EXPECT_EQ(seen.executed, 2);
    EXPECT_EQ(seen.m, 200);
    EXPECT_EQ(seen.n, 1600);
    EXPECT_EQ(seen.angle, 45);
}

TEST_F(ScaleDialogTest, ZeroAndNegativeValuesAreAccepted) {
    openWithStartValues();
    type(*m, "0");
    type(*n, "-3.5");
    timer.advance(0.6);
    EXPECT_EQ(seen.executed, 2);
    EXPECT_EQ(seen.m, 0);
    EXPECT_EQ(seen.n, -3.5);
}

// Which field gets the text; the text is never a number.
struct BadTextCase {
    // Also the index into the arrays of names, fields and earlier values, so their order must
    // match.
    int field; // 0 = M, 1 = N, 2 = the angle
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const BadTextCase& c) {
    const char* names[] = {"M", "N", "angle"};
    return out << names[c.field] << " \"" << c.text << '"';
}

class BadTextTest : public ScaleDialogTest, public testing::WithParamInterface<BadTextCase> {};

TEST_P(BadTextTest, IsRefusedAndNothingIsApplied) {
    openWithStartValues();
    Fl_Input* fields[] = {m, n, angle};
    const char* before[] = {"120", "1600", "45"};
    // The counter is shared by the whole program, so the test compares it with its value before
    // the typing.
    const int reports = ErrorReport::count();
    type(*fields[GetParam().field], GetParam().text);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(fields[i]->value(), before[i]);
    // Refused text puts the old value back without scheduling an apply, hence the count stays at
    // the opening's 1.
    EXPECT_FALSE(dialog.isApplyPending());
    timer.advance(0.6);
    EXPECT_EQ(seen.executed, 1);
    EXPECT_EQ(ErrorReport::count(), reports);
    EXPECT_EQ(dialog.getM(), 120);
    EXPECT_EQ(dialog.getN(), 1600);
    EXPECT_EQ(dialog.getAngle(), 45);
}

// Besides empty and unfinished numbers, a number with a trailing space, "3 ", is refused: the
// whole text has to be a number.
INSTANTIATE_TEST_SUITE_P(Texts, BadTextTest,
                         testing::Values(BadTextCase{0, ""}, BadTextCase{0, "-"},
                                         BadTextCase{0, "1e"}, BadTextCase{1, "."},
                                         BadTextCase{1, ""}, BadTextCase{1, "3 "},
                                         BadTextCase{2, "-"}, BadTextCase{2, ""}));

TEST_F(ScaleDialogTest, RefusedTextGoesBackToTheLastAcceptedValue) {
    openWithStartValues();
    type(*m, "150");
    type(*m, "-");
    // The value to return to is the 150 accepted a moment ago, even though it has not been applied
    // yet, and not the 120 from the opening.
    EXPECT_STREQ(m->value(), "150");
    timer.advance(0.6);
    EXPECT_EQ(seen.m, 150);
}

// An apply that fires while a field is being edited into a non-number (it has not reported
// yet) takes the field's last good value instead of failing.
TEST_F(ScaleDialogTest, ApplyDuringAnUnfinishedEditUsesTheLastGoodValue) {
    openWithStartValues();
    // This accepted change is what schedules the apply that fires during the edit of N.
    type(*angle, "30");
    // Setting the text directly does not run the field's callback, so the dialog has not had a
    // chance to refuse it.
    n->value("1e");
    const int reports = ErrorReport::count();
    timer.advance(0.6);
    EXPECT_EQ(seen.executed, 2);
    EXPECT_EQ(seen.n, 1600);
    EXPECT_EQ(seen.angle, 30);
    EXPECT_EQ(ErrorReport::count(), reports);
}

TEST(SetupDialogTest, LayoutAndStartState) {
    SetupDialog dialog;
    EXPECT_STREQ(dialog.label(), "General Setup");
    EXPECT_EQ(dialog.w(), 480);
    EXPECT_EQ(dialog.h(), 24);
    Fl_Check_Button* box = findWidget<Fl_Check_Button>(dialog, "Fixed window aspect-ratio");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->x(), 158);
    EXPECT_EQ(box->y(), 0);
    EXPECT_EQ(box->w(), 321);
    EXPECT_EQ(box->h(), 24);
    EXPECT_EQ(box->user_data(), nullptr);
    EXPECT_FALSE(dialog.isAspectRatioFixed());
}

TEST(SetupDialogTest, TickingTheBoxAppliesHalfASecondLater) {
    DialogTimer timer;
    SetupDialog dialog;
    int applies = 0;
    dialog.addAction(CountExecutes(applies));
    dialog.show();
    // Showing the dialog schedules nothing, so the count is still 0 after the full delay.
    timer.advance(0.6);
    EXPECT_EQ(applies, 0);
    Fl_Check_Button* box = findWidget<Fl_Check_Button>(dialog, "Fixed window aspect-ratio");
    ASSERT_NE(box, nullptr);
    tick(*box, true);
    EXPECT_TRUE(dialog.isAspectRatioFixed());
    // Two steps of 0.3 put one check before the half second and one after it.
    timer.advance(0.3);
    EXPECT_EQ(applies, 0);
    timer.advance(0.3);
    EXPECT_EQ(applies, 1);
    // Clearing the box is a change like ticking it and brings an apply of its own.
    tick(*box, false);
    EXPECT_FALSE(dialog.isAspectRatioFixed());
    timer.advance(0.6);
    EXPECT_EQ(applies, 2);
}

} // namespace
