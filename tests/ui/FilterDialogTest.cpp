/*
 * Drives the threshold, Canny, erode and dilate dialogs through their child widgets and compares
 * widget text, getters and the pending apply. Widgets are found by child index, so the tests
 * depend on the order in which a dialog holds its children. A changed value schedules a delayed
 * apply: tests of the delay move a DialogTimer forward, while the others that change values end
 * with cancelApply.
 */
#include "DialogTimer.h"
#include "FltkWait.h"
#include "WidgetTesting.h"
#include "ui/dialogs/CannyDialog.h"
#include "ui/dialogs/DilateDialog.h"
#include "ui/dialogs/ErodeDialog.h"
#include "ui/dialogs/ThresholdDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Slider.H>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using widget_testing::choiceLabels;
using widget_testing::choose;
using widget_testing::CountExecutes;
using widget_testing::type;

// The index must lie within the dialog's children, as the toolkit does not check it. A child of
// another type makes the cast null, and the throw fails the test before anything is dereferenced.
template <class T> T& widget(Dialog& dialog, int index) {
    T* typed = dynamic_cast<T*>(dialog.child(index));
    if (!typed)
        throw std::logic_error("no such widget");
    return *typed;
}

// Types the text key by key into the focused input, as the toolkit delivers keys, so that the
// input's own filter of characters applies.
void typeKeys(Fl_Input& input, const std::string& text) {
    Fl::focus(&input);
    for (char key : text) {
        // The toolkit takes the typed text as a C string, so each character gets its own
        // terminated buffer.
        char buffer[2] = {key, 0};
        Fl::e_text = buffer;
        Fl::e_length = 1;
        // Through unsigned char, a character above 127 does not become a negative key code.
        Fl::e_keysym = static_cast<unsigned char>(key);
        // No modifier is held, so the key counts as plain text and not as a shortcut.
        Fl::e_state = 0;
        input.handle(FL_KEYBOARD);
    }
    // The buffer it pointed to went out of scope with the loop.
    Fl::e_text = nullptr;
    Fl::e_length = 0;
}

enum class Kind { input, slider, choice };

// What one child must look like. A null label means that the widget has none, and the range is
// read for sliders only.
struct Row {
    Kind kind;
    const char* label;
    int y;
    double minimum = 0.0;
    double maximum = 0.0;
};

// One dialog with its rows in child order. The factory lets the test build the dialog itself, so
// the parameter list holds no widgets.
struct DialogShape {
    std::string title;
    int height;
    std::function<std::unique_ptr<Dialog>()> make;
    std::vector<Row> rows;
};

std::ostream& operator<<(std::ostream& out, const DialogShape& shape) {
    return out << shape.title;
}

class FilterDialogLayout : public testing::TestWithParam<DialogShape> {};

} // namespace

TEST_P(FilterDialogLayout, WidgetsStandInTheValueColumn) {
    const DialogShape& shape = GetParam();
    const std::unique_ptr<Dialog> dialog = shape.make();
    EXPECT_EQ(dialog->label(), shape.title);
    EXPECT_EQ(dialog->w(), 480);
    // The window ends where its last row does: Canny's choice at y 144, 24 high, gives 168.
    EXPECT_EQ(dialog->h(), shape.height);
    EXPECT_FALSE(dialog->shown());
    // Fatal on a mismatch, because the loop uses the child index to read shape.rows.
    ASSERT_EQ(dialog->children(), static_cast<int>(shape.rows.size()));
    for (int index = 0; index < dialog->children(); ++index) {
        const Row& row = shape.rows[index];
        const Fl_Widget* child = dialog->child(index);
        SCOPED_TRACE(index);
        EXPECT_EQ(child->x(), 158);
        EXPECT_EQ(child->y(), row.y);
        EXPECT_EQ(child->w(), 321);
        EXPECT_EQ(child->h(), 24);
        if (row.label)
            EXPECT_STREQ(child->label(), row.label);
        else
            EXPECT_EQ(child->label(), nullptr);
        switch (row.kind) {
        case Kind::input:
            EXPECT_NE(dynamic_cast<const Fl_Input*>(child), nullptr);
            // The toolkit hands user_data to the callback, so an input or slider passes itself;
            // the choice below has none.
            EXPECT_EQ(child->user_data(), child);
            break;
        case Kind::slider: {
            const auto* slider = dynamic_cast<const Fl_Slider*>(child);
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->type(), FL_HOR_NICE_SLIDER);
            EXPECT_EQ(slider->minimum(), row.minimum);
            EXPECT_EQ(slider->maximum(), row.maximum);
            EXPECT_EQ(slider->step(), 1.0);
            EXPECT_EQ(child->user_data(), child);
            break;
        }
        case Kind::choice:
            EXPECT_NE(dynamic_cast<const Fl_Choice*>(child), nullptr);
            EXPECT_EQ(child->user_data(), nullptr);
            // No items have been added yet, and an empty choice stays inactive.
            EXPECT_FALSE(child->active());
            break;
        }
    }
}

// A slider sits 24 pixels below its input, and the next field starts 48 below the slider, leaving
// one free row: Canny's rows are at 0, 24, 72, 96 and 144.
INSTANTIATE_TEST_SUITE_P(
    FilterDialogTest, FilterDialogLayout,
    testing::Values(
        DialogShape{"Threshold Filter",
                    96,
                    [] { return std::make_unique<ThresholdDialog>(); },
                    {{Kind::input, "Threshold", 0},
                     {Kind::slider, nullptr, 24, 0.0, 255.0},
                     {Kind::choice, "Type", 72}}},
        DialogShape{"Canny Filter",
                    168,
                    [] { return std::make_unique<CannyDialog>(); },
                    {{Kind::input, "Threshold 1", 0},
                     {Kind::slider, nullptr, 24, 0.0, 100000.0},
                     {Kind::input, "Threshold 2", 72},
                     {Kind::slider, nullptr, 96, 0.0, 100000.0},
                     {Kind::choice, "Aperture Size", 144}}},
        DialogShape{"Erode Filter",
                    48,
                    [] { return std::make_unique<ErodeDialog>(); },
                    {{Kind::input, "Iterations", 0}, {Kind::slider, nullptr, 24, 0.0, 100.0}}},
        DialogShape{"Dilate Filter",
                    48,
                    [] { return std::make_unique<DilateDialog>(); },
                    {{Kind::input, "Iterations", 0}, {Kind::slider, nullptr, 24, 0.0, 100.0}}}));

TEST(FilterDialogTest, ThresholdInputAndSliderArePaired) {
    ThresholdDialog dialog;
    Fl_Input& input = widget<Fl_Input>(dialog, 0);
    // Above the slider's maximum, so the value is held to 255 and the input's text is rewritten to
    // match.
    type(input, "300");
    EXPECT_EQ(dialog.getThreshold(), 255.0);
    EXPECT_STREQ(input.value(), "255");
    // The fraction survives although the slider moves in steps of 1.
    type(input, "127.5");
    EXPECT_EQ(dialog.getThreshold(), 127.5);
    EXPECT_STREQ(input.value(), "127.5");
    dialog.setThreshold(48.0);
    EXPECT_STREQ(input.value(), "48");
    EXPECT_TRUE(dialog.isApplyPending());
    dialog.cancelApply();
}

TEST(FilterDialogTest, CannyThresholdsArePairedEachWithItsOwnSlider) {
    CannyDialog dialog;
    Fl_Input& first = widget<Fl_Input>(dialog, 0);
    // Child 2, since child 1 is the first threshold's slider.
    Fl_Input& second = widget<Fl_Input>(dialog, 2);
    dialog.setThreshold1(0.0);
    dialog.setThreshold2(50.0);
    EXPECT_STREQ(first.value(), "0");
    EXPECT_STREQ(second.value(), "50");
    // Held to 100000, while the second threshold keeps its 50: the pairs do not affect each other.
    type(first, "200000");
    EXPECT_EQ(dialog.getThreshold1(), 100000.0);
    EXPECT_STREQ(first.value(), "100000");
    EXPECT_EQ(dialog.getThreshold2(), 50.0);
    type(second, "12.25");
    EXPECT_EQ(dialog.getThreshold2(), 12.25);
    EXPECT_EQ(dialog.getThreshold1(), 100000.0);
    dialog.cancelApply();
}

namespace {

// Runs the same test for both dialogs, which must therefore offer the same iteration methods and
// have their input as child 0.
template <class T> class IterationsDialogTest : public testing::Test {};
using IterationsDialogs = testing::Types<ErodeDialog, DilateDialog>;
TYPED_TEST_SUITE(IterationsDialogTest, IterationsDialogs);

} // namespace

TYPED_TEST(IterationsDialogTest, IterationsAreWholeNumbersFromZeroToAHundred) {
    TypeParam dialog;
    dialog.show();
    // Lets the window system's events for the new window be handled before an input is given the
    // focus.
    runEventsFor(0.05);
    Fl_Input& input = widget<Fl_Input>(dialog, 0);
    dialog.setIterations(3);
    EXPECT_STREQ(input.value(), "3");
    // Setting the text directly runs no callback, so the dialog still holds 3 while the field is
    // empty.
    input.value("");
    // The input refuses the point, so the keys leave "125". That is over the limit but stays until
    // the callback runs, which brings it down to 100.
    typeKeys(input, "12.5");
    EXPECT_STREQ(input.value(), "125");
    input.do_callback();
    EXPECT_EQ(dialog.getIterations(), 100.0);
    EXPECT_STREQ(input.value(), "100");
    type(input, "200");
    EXPECT_EQ(dialog.getIterations(), 100.0);
    type(input, "-1");
    EXPECT_EQ(dialog.getIterations(), 0.0);
    EXPECT_STREQ(input.value(), "0");
    dialog.cancelApply();
    dialog.hide();
}

TEST(FilterDialogTest, ASetterSchedulesOneApplyHalfASecondLater) {
    DialogTimer timer;
    ErodeDialog dialog;
    int executes = 0;
    dialog.addAction(CountExecutes(executes));
    dialog.setIterations(2);
    // The two steps enclose the half second: nothing has run at 0.3, and by 0.3 + 0.35 = 0.65 the
    // action has run once.
    timer.advance(0.3);
    EXPECT_EQ(executes, 0);
    timer.advance(0.35);
    EXPECT_EQ(executes, 1);
}

TEST(FilterDialogTest, TypesAreListedInOrderAndChoosingOneOnlySchedulesTheApply) {
    ThresholdDialog dialog;
    Fl_Choice& choice = widget<Fl_Choice>(dialog, 2);
    // An empty name is not listed, so the choice remains inactive.
    dialog.addType("");
    EXPECT_FALSE(choice.active());
    for (const char* name : {"Binary", "Binary Inverse", "Truncate", "To Zero", "To Zero Inverse"})
        dialog.addType(name);
    EXPECT_TRUE(choice.active());
    EXPECT_EQ(choiceLabels(choice),
              (std::vector<std::string>{"Binary", "Binary Inverse", "Truncate", "To Zero",
                                        "To Zero Inverse"}));
    dialog.setThreshold(48.0);
    // The fourth name added, hence index 3.
    dialog.selectType("To Zero");
    EXPECT_EQ(choice.value(), 3);
    EXPECT_EQ(dialog.getType(), "To Zero");
    // Clears the apply left by the setters, so that the one seen after choose comes from the
    // choice alone.
    dialog.cancelApply();
    choose(choice, 1);
    EXPECT_TRUE(dialog.isApplyPending());
    EXPECT_EQ(dialog.getType(), "Binary Inverse");
    EXPECT_EQ(dialog.getThreshold(), 48.0);
    // A name that is not listed clears the selection instead of keeping the old one: the index
    // becomes -1 and the type empty.
    dialog.selectType("Median");
    EXPECT_EQ(choice.value(), -1);
    EXPECT_EQ(dialog.getType(), "");
    dialog.cancelApply();
}

TEST(FilterDialogTest, AperturesAreListedAndSelectedByName) {
    CannyDialog dialog;
    Fl_Choice& choice = widget<Fl_Choice>(dialog, 4);
    // The second "Sobel 5x5" is ignored, which leaves three items.
    for (const char* name : {"Sobel 3x3", "Sobel 5x5", "Sobel 7x7", "Sobel 5x5"})
        dialog.addApertureSize(name);
    EXPECT_EQ(choiceLabels(choice),
              (std::vector<std::string>{"Sobel 3x3", "Sobel 5x5", "Sobel 7x7"}));
    dialog.selectApertureSize("Sobel 7x7");
    EXPECT_EQ(dialog.getApertureSize(), "Sobel 7x7");
    EXPECT_TRUE(dialog.isApplyPending());
    // Not in the list, so nothing stays selected, not even the earlier "Sobel 7x7".
    dialog.selectApertureSize("Sobel 9x9");
    EXPECT_EQ(dialog.getApertureSize(), "");
    dialog.cancelApply();
}

namespace {

class BadNumber : public testing::TestWithParam<std::string> {};

} // namespace

TEST_P(BadNumber, IsRefusedWithoutApplyingAnything) {
    DialogTimer timer;
    ThresholdDialog dialog;
    int executes = 0;
    dialog.addAction(CountExecutes(executes));
    dialog.setThreshold(48.0);
    // Lets the apply of the valid 48 run first. From here one execute is the baseline, and a
    // pending apply could only come from the bad text.
    timer.advance(0.65);
    ASSERT_EQ(executes, 1);
    Fl_Input& input = widget<Fl_Input>(dialog, 0);
    type(input, GetParam().c_str());
    // The refused text is replaced by the last good value.
    EXPECT_STREQ(input.value(), "48");
    EXPECT_EQ(dialog.getThreshold(), 48.0);
    EXPECT_FALSE(dialog.isApplyPending());
    // Longer than the delay, so an apply scheduled unnoticed would show up as a second execute.
    timer.advance(0.65);
    EXPECT_EQ(executes, 1);
}

// Nothing, a lone sign, a lone point and an exponent without digits. The last begins with a valid
// 1, so reading just the leading number would wrongly accept it.
INSTANTIATE_TEST_SUITE_P(FilterDialogTest, BadNumber, testing::Values("", "-", ".", "1e"));
