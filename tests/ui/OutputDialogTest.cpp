/*
 * Opens the output stage's dialog through its editor, changes its widgets and checks what reaches
 * the stage and how often the host processes the frame. A change is not applied at once: it waits
 * half a second on the dialog's timer, which the tests move on by hand with advance(), and changes
 * made within that time share one apply. Hence the pattern of open(), change a widget, advance the
 * timer, then look at output and host.processed. The last test covers an editor destroyed while an
 * apply is still waiting.
 */
#include "ui/dialogs/OutputDialog.h"
#include "AlertCapture.h"
#include "DialogTimer.h"
#include "MessageCapture.h"
#include "PictureTesting.h"
#include "TestHost.h"
#include "WidgetTesting.h"
#include "process/Output.h"
#include "ui/ErrorReport.h"
#include "ui/editors/OutputEditor.h"

#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using widget_testing::findWidget;
using widget_testing::moveSlider;
using widget_testing::tick;
using widget_testing::type;

// The output stage of a host that shows a black 640 x 480 frame; the message log it writes is
// kept off the test's output.
class OutputDialogTest : public testing::Test {
protected:
    OutputDialogTest() {
        Image frame = picture_testing::blackPicture(640, 480);
        host.image.swap(frame);
        host.chain = &output;
        host.serve(output);
    }

    // Must run before a test uses dialog or the widget pointers, which are null until then. It can
    // be called again, and then looks everything up anew. Its ASSERTs end this helper but not the
    // calling test.
    void open() {
        editor.show();
        ASSERT_NE(editor.getDialog(), nullptr);
        dialog = editor.getDialog();
        point = findWidget<Fl_Check_Button>(*dialog, "Draw Tracking Point");
        scale = findWidget<Fl_Check_Button>(*dialog, "Draw Scale");
        text = findWidget<Fl_Check_Button>(*dialog, "Textual Output");
        trailInput = findWidget<Fl_Int_Input>(*dialog, "Trail Length");
        trailSlider = findWidget<Fl_Slider>(*dialog, "[positions]");
        ASSERT_TRUE(point && scale && text && trailInput && trailSlider);
    }

    const AlertCapture alerts; // an error report must not open a modal alert box in a test
    const MessageCapture log;
    DialogTimer timer;
    TestHost host;
    Output output;
    // Built from output and host, so it is declared after them and destroyed before them.
    OutputEditor editor{output, host.processing()};
    OutputDialog* dialog = nullptr;
    Fl_Check_Button* point = nullptr;
    Fl_Check_Button* scale = nullptr;
    Fl_Check_Button* text = nullptr;
    Fl_Int_Input* trailInput = nullptr;
    Fl_Slider* trailSlider = nullptr;
};

TEST_F(OutputDialogTest, Layout) {
    open();
    EXPECT_STREQ(dialog->label(), "Output");
    EXPECT_EQ(dialog->w(), 480);
    EXPECT_EQ(dialog->h(), 168);
    EXPECT_TRUE(dialog->shown());
    // Rows are 24 high. The tops 0, 24 and 72 here and 120 and 144 below leave the rows at 48 and
    // 96 without a checked widget, and the last one ends at 144 + 24 = 168, the height of the
    // dialog.
    const std::pair<Fl_Check_Button*, int> rows[] = {{point, 0}, {scale, 24}, {text, 72}};
    for (const auto& [box, y] : rows) {
        // The column starts at 158 and is 321 wide, so it ends at 479, one pixel inside the width
        // of 480.
        EXPECT_EQ(box->x(), 158);
        EXPECT_EQ(box->y(), y);
        EXPECT_EQ(box->w(), 321);
        EXPECT_EQ(box->h(), 24);
        EXPECT_EQ(box->user_data(), nullptr);
    }
    const std::pair<Fl_Widget*, int> trailRows[] = {{trailInput, 120}, {trailSlider, 144}};
    for (const auto& [widget, y] : trailRows) {
        EXPECT_EQ(widget->x(), 158);
        EXPECT_EQ(widget->y(), y);
        EXPECT_EQ(widget->w(), 321);
        EXPECT_EQ(widget->h(), 24);
        // Unlike the boxes above, the two trail widgets carry a pointer to themselves as user
        // data.
        EXPECT_EQ(widget->user_data(), widget);
        ASSERT_NE(widget->tooltip(), nullptr);
        EXPECT_NE(std::string(widget->tooltip()).find("0 to 10000"), std::string::npos);
    }
    EXPECT_EQ(trailSlider->minimum(), 0.0);
    EXPECT_EQ(trailSlider->maximum(), 10000.0);
}

TEST_F(OutputDialogTest, OpeningLoadsTheSwitchesAndAppliesNothing) {
    // All four values differ from those of a new stage, which draws the point but no scale, writes
    // text and has a trail of 50. A widget that was not loaded would therefore show up.
    output.setPointDrawn(false);
    output.setScaleDrawn(true);
    output.setTraceEnabled(false);
    output.setTrailLength(7);
    open();
    EXPECT_EQ(point->value(), 0);
    EXPECT_EQ(scale->value(), 1);
    EXPECT_EQ(text->value(), 0);
    EXPECT_STREQ(trailInput->value(), "7");
    EXPECT_EQ(trailSlider->value(), 7.0);
    EXPECT_FALSE(dialog->isApplyPending());
    // Longer than the half second of delay, so an apply started by loading the widgets would have
    // run by now.
    timer.advance(0.7);
    EXPECT_EQ(host.processed, 0);
}

TEST_F(OutputDialogTest, TickingABoxAppliesHalfASecondLater) {
    open();
    tick(*scale, true);
    // The first 0.3 seconds stop short of the delay and the second bring the total to 0.6, just
    // past it.
    timer.advance(0.3);
    EXPECT_FALSE(output.isScaleDrawn());
    EXPECT_EQ(host.processed, 0);
    timer.advance(0.3);
    EXPECT_TRUE(output.isScaleDrawn());
    // The apply writes the other switches too, so they must come back as they were loaded.
    EXPECT_TRUE(output.isPointDrawn());
    EXPECT_TRUE(output.isTraceEnabled());
    EXPECT_EQ(host.processed, 1);
    // The frame shown again carries the scale bar.
    ASSERT_TRUE(host.result.hasData());
    // at() takes the row first: row 240 is half the height of 480, and column 64 a tenth of the
    // width of 640. The frame was black, so green at this pixel has to come from the drawing.
    EXPECT_EQ(host.result.get().at<cv::Vec3b>(240, 64), cv::Vec3b(0, 255, 0));
}

TEST_F(OutputDialogTest, OneApplyTakesEverySwitch) {
    open();
    tick(*point, false);
    tick(*text, false);
    timer.advance(0.6);
    // Two boxes were changed, but the frame is processed once, since both changes fell within the
    // same delay.
    EXPECT_EQ(host.processed, 1);
    EXPECT_FALSE(output.isPointDrawn());
    EXPECT_FALSE(output.isScaleDrawn());
    EXPECT_FALSE(output.isTraceEnabled());
}

// The trail's length, typed or set on the slider, reaches the stage half a second later, clamped
// to 0 to 10000; text that is not a number is refused and applies nothing.
struct TrailEntry {
    const char* typed; // into the input; null: the slider is moved to slid
    double slid;
    const char* shown; // in the input afterwards
    unsigned length;   // of the stage afterwards
    int processed;     // frames shown again
};

// GoogleTest prints the parameter of a failed case with this operator. The null check matters
// because streaming a null char pointer is undefined behaviour.
std::ostream& operator<<(std::ostream& out, const TrailEntry& c) {
    return out << (c.typed ? c.typed : "slider") << " " << c.slid;
}

class OutputDialogTrailTest : public OutputDialogTest,
                              public testing::WithParamInterface<TrailEntry> {};

TEST_P(OutputDialogTrailTest, TheLengthIsApplied) {
    open();
    const TrailEntry& entry = GetParam();
    if (entry.typed)
        type(*trailInput, entry.typed);
    else
        moveSlider(*trailSlider, entry.slid);
    // Checked before the timer moves: the input shows the clamped value at once, while the stage
    // gets it after the delay.
    EXPECT_STREQ(trailInput->value(), entry.shown);
    timer.advance(0.6);
    EXPECT_EQ(output.getTrailLength(), entry.length);
    EXPECT_EQ(host.processed, entry.processed);
}

// 20000 and -4 are clamped to the ends of the range and still applied. The empty text falls back
// to the loaded 50 with no frame processed, and the last entry moves the slider, which the input
// has to follow.
INSTANTIATE_TEST_SUITE_P(
    Entries, OutputDialogTrailTest,
    testing::Values(TrailEntry{"3", 0, "3", 3, 1}, TrailEntry{"0", 0, "0", 0, 1},
                    TrailEntry{"20000", 0, "10000", 10000, 1}, TrailEntry{"-4", 0, "0", 0, 1},
                    TrailEntry{"", 0, "50", 50, 0}, TrailEntry{nullptr, 120, "120", 120, 1}));

TEST_F(OutputDialogTest, DialogIsCreatedOnceAndReloaded) {
    open();
    OutputDialog* first = dialog;
    dialog->hide();
    // Changed while the dialog is hidden, so the unticked box below shows that the second open()
    // loads the stage again into the same dialog.
    output.setPointDrawn(false);
    open();
    EXPECT_EQ(dialog, first);
    EXPECT_EQ(point->value(), 0);
    EXPECT_TRUE(dialog->shown());
}

// Uses its own objects instead of the fixture, whose editor and output are members and so last
// until the test is over.
TEST(OutputDialogLifetimeTest, PendingApplyDiesWithTheEditor) {
    DialogTimer timer;
    TestHost host;
    auto output = std::make_unique<Output>();
    auto editor = std::make_unique<OutputEditor>(*output, host.processing());
    editor->show();
    Fl_Check_Button* scale = findWidget<Fl_Check_Button>(*editor->getDialog(), "Draw Scale");
    ASSERT_NE(scale, nullptr);
    tick(*scale, true);
    // Without a waiting apply the rest would pass without testing anything.
    ASSERT_TRUE(editor->getDialog()->isApplyPending());
    // The editor goes first because it refers to the output.
    editor.reset();
    output.reset();
    // Moves past the moment at which the apply was due. By then both the editor and the stage are
    // gone, so a timeout that was still registered would work on destroyed objects.
    timer.advance(0.6);
    EXPECT_EQ(host.processed, 0);
}

} // namespace
