/*
 * Checks the base dialog: where its widgets go, how an input and its slider keep each other in
 * step, and how changes become a delayed action. A widget's callback reaches the dialog's
 * widgetChanged, which syncs the pair and, if the value was accepted, starts the apply delay. When
 * the delay ends, the stored action runs once and reads the values as they are then. The timing
 * tests use a DialogTimer, which they advance by hand and which has to exist before the first
 * change.
 */
#include "ui/dialogs/Dialog.h"
#include "AlertCapture.h"
#include "DialogTimer.h"
#include "FltkWait.h"
#include "WidgetTesting.h"
#include "ui/ErrorReport.h"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Slider.H>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using widget_testing::moveSlider;
using widget_testing::type;

// A dialog of one input paired with its slider (0 to 255, step 1), built by the layout rule.
class PairDialog : public Dialog {
public:
    // The height is passed as 0 because endLayout sets it from the last widget. The rows sit at y
    // = 0 and y = 24.
    explicit PairDialog(int width = 480) : Dialog(width, 0, "Pair") {
        input = new Fl_Float_Input(valueX(), 0, valueWidth(), rowHeight, "Value");
        // The widget is its own callback data, so widgetChanged can compare the pointer it gets
        // with input and slider.
        input->callback(widgetCallback, input);
        slider = new Fl_Slider(FL_HOR_NICE_SLIDER, valueX(), rowHeight, valueWidth(), rowHeight,
                               nullptr);
        slider->bounds(0.0, 255.0);
        slider->step(1.0);
        slider->callback(widgetCallback, slider);
        endLayout(*slider);
    }
    void widgetChanged(void* widget) override {
        ++changes;
        lastChanged = widget;
        // syncPair returns false for text it refuses. Returning here skips the base class, which
        // would start the apply delay.
        if ((widget == input || widget == slider) && !syncPair(widget, *input, *slider))
            return;
        Dialog::widgetChanged(widget);
    }

    Fl_Float_Input* input;
    Fl_Slider* slider;
    int changes = 0;
    void* lastChanged = nullptr;
};

// What the actions of the tests saw.
struct Log {
    int executes = 0;
    int alive = 0;
    std::vector<double> values;
    // The clock the executes are timed on, and when the last one came.
    const Timer* clock = nullptr;
    // Negative until an execute is timed, as distinct from one at time 0.
    double executedAt = -1;
};

// Records the slider's value at every execute; counts its live copies.
class Record : public Dialog::Action {
public:
    Record(Log& log, PairDialog& dialog) : log(&log), dialog(&dialog) { ++log.alive; }
    // Written by hand because the destructor counts down for copies too: the default copy would
    // not count up, and alive would drift below the true number.
    Record(const Record& other) : Dialog::Action(), log(other.log), dialog(other.dialog) {
        ++log->alive;
    }
    ~Record() override { --log->alive; }
    // The dialog keeps a clone, so a temporary Record can be passed to addAction.
    Record* clone() const override { return new Record(*this); }
    void execute() override {
        ++log->executes;
        // Read when the action runs, not when the change was made. This is what shows that the
        // latest value is applied.
        log->values.push_back(dialog->slider->value());
        if (log->clock)
            log->executedAt = log->clock->now();
    }

private:
    Log* log;
    PairDialog* dialog;
};

// Throws from the delayed action, where no caller of the test could catch it.
class Failing : public Dialog::Action {
public:
    Failing* clone() const override { return new Failing(*this); }
    void execute() override { throw std::runtime_error("Failing::execute - On purpose"); }
};

// Presses the mouse on the slider at a fraction of its track and drags it to another, as the
// toolkit delivers such events.
void dragSlider(Fl_Slider& slider, double from, double to) {
    // The toolkit's widgets read the position and buttons from these globals, not from arguments,
    // so they must be set before each handle call.
    Fl::e_y = slider.y() + slider.h() / 2;
    Fl::e_x = slider.x() + static_cast<int>(slider.w() * from);
    // The toolkit derives the pressed button from the key symbol, while the state holds the
    // buttons that are down.
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    slider.handle(FL_PUSH);
    Fl::e_x = slider.x() + static_cast<int>(slider.w() * to);
    slider.handle(FL_DRAG);
    Fl::e_state = 0;
    slider.handle(FL_RELEASE);
}

// A window width with the start and width of the value column expected for it.
struct Layout {
    int width;
    int x;
    int valueWidth;
};

std::ostream& operator<<(std::ostream& out, const Layout& layout) {
    return out << layout.width;
}

class DialogLayout : public testing::TestWithParam<Layout> {};

} // namespace

TEST_P(DialogLayout, ValueColumnFollowsTheLabelRatio) {
    PairDialog dialog(GetParam().width);
    // Both numbers are cut to whole pixels separately. At 480, the label part is 158.4, so x is
    // 158, and the rest is 321.6, so the width is 321. Together they make 479, one less than the
    // window.
    EXPECT_EQ(dialog.valueX(), GetParam().x);
    EXPECT_EQ(dialog.valueWidth(), GetParam().valueWidth);
    EXPECT_EQ(dialog.input->x(), GetParam().x);
    EXPECT_EQ(dialog.input->w(), GetParam().valueWidth);
    EXPECT_EQ(dialog.slider->y(), 24);
    EXPECT_EQ(dialog.slider->h(), 24);
    EXPECT_EQ(dialog.slider->type(), FL_HOR_NICE_SLIDER);
    // The window is as high as its widgets reach: one input and its slider.
    EXPECT_EQ(dialog.h(), 48);
    EXPECT_EQ(dialog.w(), GetParam().width);
    EXPECT_STREQ(dialog.label(), "Pair");
}

INSTANTIATE_TEST_SUITE_P(DialogTest, DialogLayout,
                         testing::Values(Layout{480, 158, 321}, Layout{640, 211, 428},
                                         // 300 x (1 - 0.33) is 200.99999999999997.
                                         Layout{300, 99, 200}));

// The timing and layout tests rely on these values: an advance of 0.65, for example, is meant to
// pass the delay of 0.5.
TEST(DialogTest, LayoutConstants) {
    EXPECT_EQ(Dialog::labelRatio, 0.33);
    EXPECT_EQ(Dialog::rowHeight, 24);
    EXPECT_EQ(Dialog::rowGap, 24);
    EXPECT_EQ(Dialog::applyDelay, 0.5);
}

TEST(DialogTest, TwoChangesInHalfASecondApplyOnceWithTheSecondValue) {
    DialogTimer timer;
    PairDialog dialog;
    Log log;
    log.clock = &timer;
    dialog.addAction(Record(log, dialog));
    const double first = timer.now();
    moveSlider(*dialog.slider, 10.0);
    timer.advance(0.2);
    EXPECT_EQ(log.executes, 0);
    EXPECT_TRUE(dialog.isApplyPending());
    moveSlider(*dialog.slider, 20.0);
    // Due 0.5 s after the first change; a timer started by the second would be due at 0.7 s.
    timer.advance(0.35);
    ASSERT_EQ(log.executes, 1);
    EXPECT_EQ(log.values, std::vector<double>{20.0});
    // The clock has moved on to 0.55, but the action saw 0.5: the timer runs an apply at its due
    // time, not at the end of the advance.
    EXPECT_DOUBLE_EQ(log.executedAt - first, Dialog::applyDelay);
    EXPECT_FALSE(dialog.isApplyPending());
    // Goes past 0.7, when a second timer started by the second change would have fired.
    timer.advance(0.6);
    EXPECT_EQ(log.executes, 1);
}

TEST(DialogTest, AddActionKeepsOnlyTheLastAction) {
    DialogTimer timer;
    PairDialog dialog;
    Log first;
    Log second;
    dialog.addAction(Record(first, dialog));
    // The temporary is already gone, so the one left is the dialog's clone.
    EXPECT_EQ(first.alive, 1);
    dialog.addAction(Record(second, dialog));
    // Replacing an action destroys the old clone at once.
    EXPECT_EQ(first.alive, 0);
    EXPECT_EQ(second.alive, 1);
    moveSlider(*dialog.slider, 5.0);
    timer.advance(0.65);
    EXPECT_EQ(first.executes, 0);
    EXPECT_EQ(second.executes, 1);
}

TEST(DialogTest, DestroyingADialogCancelsItsPendingApply) {
    DialogTimer timer;
    Log log;
    {
        // The scope ends with an apply still pending. The log and timer are declared outside it,
        // so they outlive the dialog.
        PairDialog dialog;
        dialog.addAction(Record(log, dialog));
        moveSlider(*dialog.slider, 99.0);
        ASSERT_TRUE(dialog.isApplyPending());
    }
    // The dialog owned the clone and took it along.
    EXPECT_EQ(log.alive, 0);
    timer.advance(0.7);
    EXPECT_EQ(log.executes, 0);
}

TEST(DialogTest, CancelApplyDropsAPendingApply) {
    DialogTimer timer;
    PairDialog dialog;
    Log log;
    dialog.addAction(Record(log, dialog));
    moveSlider(*dialog.slider, 3.0);
    dialog.cancelApply();
    EXPECT_FALSE(dialog.isApplyPending());
    timer.advance(0.65);
    EXPECT_EQ(log.executes, 0);
}

TEST(DialogTest, AnApplyWithoutActionOrDialogDoesNothing) {
    DialogTimer timer;
    PairDialog dialog;
    moveSlider(*dialog.slider, 7.0);
    timer.advance(0.65);
    EXPECT_FALSE(dialog.isApplyPending());
    // A null dialog is accepted and ignored.
    Dialog::applyAction(nullptr);
    EXPECT_EQ(dialog.slider->value(), 7.0);
}

TEST(DialogTest, AFailingActionIsReportedAndTheProgramGoesOn) {
    DialogTimer timer;
    const AlertCapture alerts;
    PairDialog dialog;
    dialog.addAction(Failing());
    // The count belongs to the whole program and earlier tests may have raised it, so the test
    // compares with the value before.
    const int before = ErrorReport::count();
    moveSlider(*dialog.slider, 1.0);
    timer.advance(0.65);
    EXPECT_EQ(ErrorReport::count(), before + 1);
    EXPECT_EQ(alerts.texts(), std::vector<std::string>{"Failing::execute - On purpose"});
}

TEST(DialogTest, WidgetCallbackReachesTheEnclosingDialogOnly) {
    PairDialog dialog;
    Dialog::widgetCallback(nullptr, dialog.slider);
    EXPECT_EQ(dialog.changes, 0);
    // This slider has no dialog around it, so its change has nowhere to go.
    Fl_Slider loose(0, 0, 10, 10);
    Dialog::widgetCallback(&loose, &loose);
    EXPECT_EQ(dialog.changes, 0);
    dialog.slider->do_callback();
    EXPECT_EQ(dialog.changes, 1);
    EXPECT_EQ(dialog.lastChanged, dialog.slider);
    dialog.cancelApply();
}

namespace {

// Text as typed, the slider's value after it, and the text the input shows in the end.
struct Typed {
    std::string text;
    double slider;
    std::string shown;
};

std::ostream& operator<<(std::ostream& out, const Typed& typed) {
    return out << "'" << typed.text << "'";
}

class TypedValue : public testing::TestWithParam<Typed> {};
class RefusedText : public testing::TestWithParam<std::string> {};

} // namespace

// Typed values are held to the range 0 to 255, so 300 becomes 255 and -4 becomes 0. The slider's
// step of 1 does not apply to them: 127.5 stays. The text is rewritten in its short form, so "1e2"
// shows as "100".
TEST_P(TypedValue, IsClampedToTheSliderButNotRoundedToItsStep) {
    PairDialog dialog;
    type(*dialog.input, GetParam().text.c_str());
    EXPECT_EQ(dialog.slider->value(), GetParam().slider);
    EXPECT_STREQ(dialog.input->value(), GetParam().shown.c_str());
    EXPECT_TRUE(dialog.isApplyPending());
    dialog.cancelApply();
}

INSTANTIATE_TEST_SUITE_P(DialogTest, TypedValue,
                         testing::Values(Typed{"300", 255.0, "255"}, Typed{"127.5", 127.5, "127.5"},
                                         Typed{"-4", 0.0, "0"}, Typed{"1e2", 100.0, "100"},
                                         Typed{"0.1", 0.1, "0.1"}, Typed{"42", 42.0, "42"}));

TEST_P(RefusedText, GoesBackToTheSliderAndAppliesNothing) {
    PairDialog dialog;
    moveSlider(*dialog.slider, 42.0);
    // Drops the apply started by the move, so the later check speaks for the typed text alone.
    dialog.cancelApply();
    type(*dialog.input, GetParam().c_str());
    EXPECT_EQ(dialog.slider->value(), 42.0);
    EXPECT_STREQ(dialog.input->value(), "42");
    EXPECT_FALSE(dialog.isApplyPending());
    // A start value that no case contains as a result: it must come through a refused read
    // unchanged.
    double value = 5.0;
    EXPECT_FALSE(Dialog::readNumber(GetParam().c_str(), value));
    EXPECT_EQ(value, 5.0);
}

// Several of these would pass a plain strtod: it skips the space before " 5", stops early in "5 ",
// "1e" and "1,5", and accepts "nan" and "inf". The whole text must be one finite number.
INSTANTIATE_TEST_SUITE_P(DialogTest, RefusedText,
                         testing::Values("", "-", ".", "1e", " 5", "5 ", "1,5", "nan", "inf"));

TEST(DialogTest, AMovedSliderWritesItsValueIntoTheInput) {
    PairDialog dialog;
    moveSlider(*dialog.slider, 300.0);
    EXPECT_EQ(dialog.slider->value(), 255.0);
    EXPECT_STREQ(dialog.input->value(), "255");
    dialog.cancelApply();
}

TEST(DialogTest, DraggingASliderOfStepOneWritesWholeNumbers) {
    PairDialog dialog;
    // Shown, with events run, so that the slider is on the screen before it gets mouse events.
    dialog.show();
    runEventsFor(0.1);
    dragSlider(*dialog.slider, 0.2, 0.61);
    const double value = dialog.slider->value();
    // 0.61 of 255 is about 155, but the knob's width and the point where it is held shift the
    // result, so a range is checked.
    EXPECT_GT(value, 100.0);
    EXPECT_LT(value, 200.0);
    EXPECT_EQ(value, static_cast<int>(value));
    EXPECT_EQ(std::string(dialog.input->value()), std::to_string(static_cast<int>(value)));
    EXPECT_TRUE(dialog.isApplyPending());
    dialog.cancelApply();
    dialog.hide();
}

namespace {

struct Text {
    double value;
    std::string text;
};

class NumberText : public testing::TestWithParam<Text> {};

} // namespace

// Sixteen digits hide the rounding noise of a double: with 17, 0.1 would read 0.10000000000000001.
// Leading zeros do not count as digits, as 1/120 shows.
TEST_P(NumberText, HasSixteenSignificantDigitsInTheShortestForm) {
    EXPECT_EQ(Dialog::toText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(DialogTest, NumberText,
                         testing::Values(Text{0.5, "0.5"}, Text{100.0, "100"},
                                         Text{1.0 / 3.0, "0.3333333333333333"}, Text{0.1, "0.1"},
                                         Text{2.0 / 3.0, "0.6666666666666666"},
                                         Text{1.0 / 120.0, "0.008333333333333333"},
                                         Text{-2.5, "-2.5"}, Text{0.0, "0"}));

TEST(DialogTest, ChoiceItemsAreAddedByTheToolkitsRules) {
    PairDialog dialog;
    // Reopens the dialog as the current group, so the new choice becomes its child and is deleted
    // with it.
    dialog.begin();
    Fl_Choice* choice = new Fl_Choice(dialog.valueX(), 48, dialog.valueWidth(), 24, "Kind");
    dialog.end();
    // Switched off first, to show that an empty label leaves it off and a real item switches it
    // on.
    choice->deactivate();
    Dialog::addChoiceItem(*choice, "");
    EXPECT_FALSE(choice->active());
    EXPECT_EQ(choice->size(), 0);
    Dialog::addChoiceItem(*choice, "One");
    EXPECT_TRUE(choice->active());
    // The toolkit splits the text at the bar into two items, and an item that exists already is
    // not added again.
    Dialog::addChoiceItem(*choice, "Two|Three");
    Dialog::addChoiceItem(*choice, "One");
    // Once there are items, size() also counts the entry that ends the menu.
    ASSERT_EQ(choice->size() - 1, 3);
    EXPECT_STREQ(choice->menu()[0].label(), "One");
    EXPECT_STREQ(choice->menu()[1].label(), "Two");
    EXPECT_STREQ(choice->menu()[2].label(), "Three");
    Dialog::selectChoiceItem(*choice, "Three");
    EXPECT_EQ(choice->value(), 2);
    EXPECT_EQ(Dialog::choiceLabel(*choice), "Three");
    // An unknown label clears the selection instead of keeping the old one.
    Dialog::selectChoiceItem(*choice, "Four");
    EXPECT_EQ(choice->value(), -1);
    EXPECT_EQ(Dialog::choiceLabel(*choice), "");
    // Filling and selecting from code ran no callback.
    EXPECT_EQ(dialog.changes, 0);
}
