/*
 * Checks how a chain of processing stages is matched with the editors that set them up. The
 * fixture links the stages, has a test host serve the chain, and gives the editor collection the
 * host's processing, image and scale source. Tests then ask for a stage's editor, show its dialog
 * and look for the window by the stage's name. A simulated clock fires delayed applies, so a test
 * can show that clearing the editors leaves none behind. Frames go to the collection, which passes
 * them on to the preparation's editor.
 */
#include "ui/editors/StageEditors.h"

#include "DialogTimer.h"
#include "TestHost.h"
#include "WidgetTesting.h"
#include "process/Output.h"
#include "process/filters/Preparation.h"
#include "process/records/Recording.h"
#include "process/tracking/Tracking.h"
#include "ui/dialogs/PreparationDialog.h"
#include "ui/editors/OutputEditor.h"
#include "ui/editors/PreparationEditor.h"
#include "ui/editors/RecordingEditor.h"
#include "ui/editors/TrackingEditor.h"

#include <FL/Fl_Choice.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// The chain the program builds: Output -> Recording -> Tracking -> Preparation.
class StageEditorsTest : public testing::Test {
protected:
    // The members, editors included, are already built when this body runs, so the chain is linked
    // and served after the editors were given the host.
    StageEditorsTest() {
        output.getRecording().setDataSource(&tracking);
        host.serve(output);
    }

    DialogTimer timer;
    TestHost host;
    Tracking tracking;
    Output output;
    // Declared last and so destroyed first, while the stages, the host and the timer its dialogs
    // may still use exist.
    StageEditors editors{host.processing(), host.image, host.scaleSource()};
};

struct StageKind {
    std::string name;
    // A function, because the stages belong to a fixture that does not exist yet when the cases
    // are listed.
    std::function<Process&(Output&, Tracking&)> stage;
    // The cases return the result of a dynamic_cast, which converts to false when the editor is
    // null or of another class.
    std::function<bool(const StageEditor*)> isItsKind;
};

std::ostream& operator<<(std::ostream& out, const StageKind& kind) {
    return out << kind.name;
}

class StageEditorKinds : public StageEditorsTest, public testing::WithParamInterface<StageKind> {};

} // namespace

TEST_P(StageEditorKinds, EachStageGetsOneEditorOfItsKindThatShowsItsDialog) {
    Process& stage = GetParam().stage(output, tracking);
    // findEditor just looks, while editorOf makes the editor on first use and returns the same one
    // afterwards.
    EXPECT_EQ(editors.findEditor(stage), nullptr);
    StageEditor* editor = editors.editorOf(stage);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(GetParam().isItsKind(editor));
    EXPECT_EQ(editors.editorOf(stage), editor);
    EXPECT_EQ(editors.findEditor(stage), editor);
    // Making the editor opens no window; that takes show.
    EXPECT_EQ(widget_testing::findWindow(stage.getName().c_str()), nullptr);
    editors.show(stage);
    EXPECT_NE(widget_testing::findWindow(stage.getName().c_str()), nullptr);
    // Clearing frees the editor and its dialogs, and a pending apply goes with them.
    editors.clear();
    EXPECT_EQ(editors.findEditor(stage), nullptr);
    EXPECT_EQ(widget_testing::findWindow(stage.getName().c_str()), nullptr);
    // Past the half second after which an apply would have run.
    timer.advance(0.65);
    EXPECT_EQ(host.processed, 0);
}

// Preparation has no member of its own in the fixture and is reached as the stage after Tracking.
INSTANTIATE_TEST_SUITE_P(
    Stages, StageEditorKinds,
    testing::Values(
        StageKind{"Output", [](Output& output, Tracking&) -> Process& { return output; },
                  [](const StageEditor* e) { return dynamic_cast<const OutputEditor*>(e); }},
        StageKind{"Recording",
                  [](Output& output, Tracking&) -> Process& { return output.getRecording(); },
                  [](const StageEditor* e) { return dynamic_cast<const RecordingEditor*>(e); }},
        StageKind{"Tracking", [](Output&, Tracking& tracking) -> Process& { return tracking; },
                  [](const StageEditor* e) { return dynamic_cast<const TrackingEditor*>(e); }},
        StageKind{"Preparation",
                  [](Output&, Tracking& tracking) -> Process& { return *tracking.getNext(); },
                  [](const StageEditor* e) { return dynamic_cast<const PreparationEditor*>(e); }}),
    [](const testing::TestParamInfo<StageKind>& info) { return info.param.name; });

TEST_F(StageEditorsTest, AStageOfAnotherKindHasNothingToSetUp) {
    // A Tracker is a Process too, but has no editor: editorOf gives null and show does nothing,
    // without leaving an entry behind.
    Tracker& tracker = tracking.getTracker();
    EXPECT_EQ(editors.editorOf(tracker), nullptr);
    editors.show(tracker);
    EXPECT_EQ(editors.findEditor(tracker), nullptr);
}

TEST_F(StageEditorsTest, FramesReachThePreparationsEditor) {
    Process& preparation = *tracking.getNext();
    editors.show(preparation);
    // The cast of a null pointer is null, so the check below covers both a missing editor and one
    // of another class.
    auto* editor = dynamic_cast<PreparationEditor*>(editors.findEditor(preparation));
    ASSERT_NE(editor, nullptr);
    // Drops an apply that opening the dialog may have scheduled, so it cannot run during the frame
    // checks.
    editor->getDialog()->cancelApply();
    // A single-channel image, 20 rows by 30 columns, so there is one channel to choose.
    Image grey(cv::Mat(20, 30, CV_8UC1, cv::Scalar(7)));
    editors.frameShown(grey);
    EXPECT_EQ(widget_testing::choiceLabels(editor->getDialog()->getChannelChoice()),
              (std::vector<std::string>{"GRAY"}));
    Image none;
    editors.frameShown(none);
    // FLTK counts the menu's end marker in size(), so 0 means that the choice has no menu left at
    // all.
    EXPECT_EQ(editor->getDialog()->getChannelChoice().size(), 0);
    editor->getDialog()->hide();
}
