#include "ui/editors/RecordingEditor.h"

#include "DialogTimer.h"
#include "TestHost.h"
#include "WidgetTesting.h"
#include "process/MovablePoint.h"
#include "process/records/Recording.h"
#include "ui/dialogs/RecordingDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Window.H>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The recording's set-up dialog, with real widgets, opened through the stage's editor.
class RecordingSetupTest : public testing::Test {
protected:
    static Fl_Window* dialog() { return widget_testing::findWindow("Recording"); }
    // The dialog's widget of that type with the label.
    template <class Widget> static Widget* widget(const char* label) {
        Fl_Window* window = dialog();
        return window ? widget_testing::findWidget<Widget>(*window, label) : nullptr;
    }

    DialogTimer timer;
    TestHost host;
    MovablePoint source;
    Recording recording{&source};
    RecordingEditor editor{recording, host.scaleSource(), host.processing()};
};

} // namespace

TEST_F(RecordingSetupTest, OpeningAppliesTheLoadedValuesOnceAsTheDialogHoldsThem) {
    recording.setPixelDistThreshold(20);
    recording.setRecordingFrequency(5);
    recording.setImageRecordingEnabled(true);
    recording.setRecordingType("avi");
    editor.show();
    Fl_Window* window = dialog();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->w(), RecordingDialog::defaultWidth);
    EXPECT_EQ(window->h(), 216);
    EXPECT_EQ(host.processed, 0);
    timer.advance(0.7);
    EXPECT_EQ(host.processed, 1);
    EXPECT_EQ(recording.getPixelDistThreshold(), 20u);
    // 5 Hz lies within the delay slider's range (up to 1000 Hz): it comes back through the
    // delay's 16-digit text.
    EXPECT_NEAR(recording.getRecordingFrequency(), 5.0, 1e-12);
    EXPECT_TRUE(recording.isImageRecordingEnabled());
    EXPECT_EQ(recording.getRecordingDir(), fs::current_path().string());
    // "avi" has no filter in the chooser: the chooser's filter, "*.jpg", gives the type.
    EXPECT_EQ(recording.getRecordingType(), "jpg");
    window->hide();
}

TEST_F(RecordingSetupTest, AChangeIsAppliedHalfASecondLater) {
    recording.setRecordingType("png");
    editor.show();
    timer.advance(0.7);
    ASSERT_EQ(host.processed, 1);
    EXPECT_EQ(recording.getRecordingType(), "png");
    EXPECT_EQ(recording.getRecordingFrequency(), 1.0 / 30);

    auto* pixels = widget<Fl_Int_Input>("[px]");
    ASSERT_NE(pixels, nullptr);
    widget_testing::type(*pixels, "7");
    auto* delay = widget<Fl_Float_Input>("Delay [min]");
    ASSERT_NE(delay, nullptr);
    widget_testing::type(*delay, "1");
    EXPECT_EQ(recording.getPixelDistThreshold(), 0u);
    timer.advance(0.7);
    EXPECT_EQ(host.processed, 2);
    EXPECT_EQ(recording.getPixelDistThreshold(), 7u);
    EXPECT_EQ(recording.getRecordingFrequency(), 1.0 / 60);

    // A second set-up shows the same dialog again.
    Fl_Window* first = dialog();
    editor.show();
    EXPECT_EQ(dialog(), first);
    timer.advance(0.7);
    first->hide();
}
