/*
 * Runs the editor of the preparation stage against a test host that holds a frame and counts how
 * often the stage is processed. Setting a value in a dialog schedules an apply; advancing the
 * timer by 0.65 lets it fire, which writes the value to the stage and makes the host process its
 * frame again. In the other direction, frameShown brings the open dialog up to date with the stage
 * and the frame's channels. Tests therefore either advance the timer and count the runs, or cancel
 * the apply that loading the dialog left pending. The last groups read stages from archives and
 * compare a stage that has an open editor with one that has none.
 */
#include "ui/editors/PreparationEditor.h"

#include "AlertCapture.h"
#include "ArchiveTesting.h"
#include "DialogTimer.h"
#include "PictureTesting.h"
#include "TestHost.h"
#include "WidgetTesting.h"
#include "imaging/Image.h"
#include "process/filters/Canny.h"
#include "process/filters/Dilate.h"
#include "process/filters/Erode.h"
#include "process/filters/Preparation.h"
#include "process/filters/Threshold.h"
#include "ui/dialogs/CannyDialog.h"
#include "ui/dialogs/DilateDialog.h"
#include "ui/dialogs/ErodeDialog.h"
#include "ui/dialogs/PreparationDialog.h"
#include "ui/dialogs/ThresholdDialog.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using archive_testing::Kind;
using picture_testing::channelOf;
using picture_testing::maxDifference;
using picture_testing::syntheticFrame;
using widget_testing::choiceLabels;
using widget_testing::choose;

using Names = std::vector<std::string>;
// The order matters: tests use an index into this list as the index of the menu entry in each
// slot's choice.
const Names keys{"Canny", "Dilate", "Erode", "Low-Pass", "No Filter", "Threshold"};

// Throws if the slot has no such filter or it is of another type, so that a wrong key fails with
// its name instead of through a null pointer. The reference goes stale once the stage reads new
// filters from an archive, so fetch it again after a read.
template <class T> T& filterOf(const Preparation& preparation, int slot, const std::string& name) {
    T* filter = dynamic_cast<T*>(preparation.findFilter(slot, name));
    if (!filter)
        throw std::logic_error("no filter " + name);
    return *filter;
}

// The counterpart for the editor's dialogs. Filters without settings have no dialog, so asking for
// Low-Pass or No Filter throws.
template <class T> T& dialogOf(const PreparationEditor& editor, int slot, const std::string& name) {
    T* dialog = dynamic_cast<T*>(editor.findFilterDialog(slot, name));
    if (!dialog)
        throw std::logic_error("no dialog " + name);
    return *dialog;
}

// The names of the filters selected in each slot, in slot order.
Names selectedNames(const Preparation& preparation) {
    Names names;
    for (int slot = 0; slot < Preparation::slots; ++slot)
        names.push_back(preparation.getFilter(slot).getName());
    return names;
}

// The preparation stage with its editor, on a host that holds a colour frame and runs the stage.
class PreparationEditorTest : public testing::Test {
protected:
    void SetUp() override {
        showFrame(syntheticFrame(48, 36, 3));
        host.chain = &preparation;
    }
    // The frame is taken by value, so the host's previous picture ends up in the parameter and is
    // released with it.
    void showFrame(Image frame) { host.image.swap(frame); }

    // Opens the set-up dialog and drops the apply its loading schedules.
    PreparationDialog& openDialog() {
        editor.show();
        editor.getDialog()->cancelApply();
        return *editor.getDialog();
    }

    const AlertCapture alerts; // errors are reported without a modal alert box
    TestHost host;
    DialogTimer timer;
    Preparation preparation;
    // Declared last because it is built from the stage and the host: it is constructed after them
    // and destroyed before them.
    PreparationEditor editor{preparation, host.image, host.processing()};
};

} // namespace

TEST_F(PreparationEditorTest, FilterDialogsAreCreatedHiddenShowingTheFiltersValues) {
    for (int slot = 0; slot < Preparation::slots; ++slot) {
        SCOPED_TRACE(slot);
        // These two have nothing to set up, so the editor makes no dialog for them.
        EXPECT_EQ(editor.findFilterDialog(slot, "Low-Pass"), nullptr);
        EXPECT_EQ(editor.findFilterDialog(slot, "No Filter"), nullptr);
        for (const char* key : {"Canny", "Dilate", "Erode", "Threshold"}) {
            Dialog* dialog = editor.findFilterDialog(slot, key);
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(dialog->shown());
            EXPECT_FALSE(dialog->isApplyPending());
            EXPECT_NE(dialog->getAction(), nullptr);
        }
        auto& threshold = dialogOf<ThresholdDialog>(editor, slot, "Threshold");
        EXPECT_STREQ(dynamic_cast<Fl_Input*>(threshold.child(0))->value(), "48");
        // The list below has this type at index 3, the number the filter itself stores.
        EXPECT_EQ(threshold.getType(), "To Zero");
        EXPECT_EQ(choiceLabels(*dynamic_cast<Fl_Choice*>(threshold.child(2))),
                  (Names{"Binary", "Binary Inverse", "Truncate", "To Zero", "To Zero Inverse"}));
        auto& canny = dialogOf<CannyDialog>(editor, slot, "Canny");
        EXPECT_STREQ(dynamic_cast<Fl_Input*>(canny.child(0))->value(), "0");
        EXPECT_STREQ(dynamic_cast<Fl_Input*>(canny.child(2))->value(), "50");
        EXPECT_EQ(canny.getApertureSize(), "Sobel 3x3");
        EXPECT_EQ(choiceLabels(*dynamic_cast<Fl_Choice*>(canny.child(4))),
                  (Names{"Sobel 3x3", "Sobel 5x5", "Sobel 7x7"}));
        EXPECT_EQ(dialogOf<ErodeDialog>(editor, slot, "Erode").getIterations(), 1.0);
        EXPECT_EQ(dialogOf<DilateDialog>(editor, slot, "Dilate").getIterations(), 1.0);
    }
    // Each slot has filters and dialogs of its own, so setting one up does not touch the same
    // filter in another slot.
    EXPECT_NE(editor.findFilterDialog(0, "Threshold"), editor.findFilterDialog(1, "Threshold"));
    EXPECT_THROW(editor.findFilterDialog(3, "Threshold"), std::out_of_range);
    // Creating the dialogs applies nothing.
    timer.advance(0.6);
    EXPECT_EQ(host.processed, 0);
}

TEST_F(PreparationEditorTest, DestroyingTheEditorCancelsEveryPendingApply) {
    {
        // The inner scope destroys the editor while the timer lives on, so an apply that was not
        // cancelled would fire in the advance below.
        Preparation stage;
        PreparationEditor stageEditor(stage, host.image, host.processing());
        stageEditor.show();
        // Two applies are now pending: the one from loading the stage dialog in show, and this one
        // in the Erode dialog.
        dialogOf<ErodeDialog>(stageEditor, 1, "Erode").setIterations(5);
        ASSERT_TRUE(stageEditor.getDialog()->isApplyPending());
        stageEditor.getDialog()->hide();
    }
    timer.advance(0.65);
    EXPECT_EQ(host.processed, 0);
}

TEST_F(PreparationEditorTest, AFrameWithoutPixelsEmptiesTheChannelList) {
    PreparationDialog& dialog = openDialog();
    // Without entries at the start, the empty list below would prove nothing.
    ASSERT_GT(dialog.getChannelChoice().size(), 0);
    Image empty;
    editor.frameShown(empty);
    preparation.process(empty);
    EXPECT_FALSE(empty.hasData());
    EXPECT_EQ(dialog.getChannelChoice().size(), 0);
    EXPECT_FALSE(dialog.getChannelChoice().active());
}

TEST_F(PreparationEditorTest, SetupListsTheFiltersAndChannelsAndAppliesOnce) {
    // Set before show, so that the dialog has to pick the stored channel out of the list it loads.
    preparation.setChannel("G");
    editor.show();
    PreparationDialog* dialog = editor.getDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->label(), "Preparation");
    EXPECT_TRUE(dialog->shown());
    // The selection of a newly made stage, which is also the preset called Default.
    const Names selected{"Threshold", "Erode", "No Filter"};
    for (int slot = 0; slot < Preparation::slots; ++slot) {
        SCOPED_TRACE(slot);
        const Fl_Choice& choice = dialog->getFilterChoice(slot);
        EXPECT_EQ(choiceLabels(choice), keys);
        // size() counts the menu's terminator, so the names end at size() - 1. Each entry carries
        // the dialog of its filter, which is null for Low-Pass and No Filter.
        for (int index = 0; index < choice.size() - 1; ++index)
            EXPECT_EQ(choice.menu()[index].user_data(), editor.findFilterDialog(slot, keys[index]));
        EXPECT_EQ(dialog->getFilter(slot), selected[slot]);
        // The Setup button is active only where the selected filter has a dialog; slot 2 holds No
        // Filter.
        EXPECT_EQ(dynamic_cast<Fl_Button*>(dialog->child(2 + 2 * slot))->active() != 0, slot != 2);
    }
    EXPECT_EQ(choiceLabels(dialog->getChannelChoice()), (Names{"BGR", "B", "G", "R"}));
    EXPECT_EQ(dialog->getChannel(), "G");
    EXPECT_TRUE(dialog->isApplyPending());
    timer.advance(0.65);
    // Loading sets a channel and three filters, yet they share one pending apply, so the frame is
    // processed once.
    EXPECT_EQ(host.processed, 1);
    EXPECT_EQ(preparation.getChannel(), "G");
    EXPECT_EQ(selectedNames(preparation), selected);

    // A second show must reuse the dialog and must not list the channels twice.
    editor.show();
    EXPECT_EQ(editor.getDialog(), dialog);
    EXPECT_EQ(choiceLabels(dialog->getChannelChoice()), (Names{"BGR", "B", "G", "R"}));
    dialog->cancelApply();
    dialog->hide();
}

TEST_F(PreparationEditorTest, TheStageDialogAppliesTheChosenChannelAndFilters) {
    PreparationDialog& dialog = openDialog();
    // The accessor is const, but choosing an entry as a user would changes the widget.
    Fl_Choice& channels = const_cast<Fl_Choice&>(dialog.getChannelChoice());
    // Index 3 of BGR, B, G, R is R.
    choose(channels, 3);
    dialog.selectFilter(1, "Canny");
    timer.advance(0.65);
    EXPECT_EQ(preparation.getChannel(), "R");
    // Compared by address: the slot must use the very filter that findFilter returns, with its
    // settings, not another one of the same name.
    EXPECT_EQ(&preparation.getFilter(1), preparation.findFilter(1, "Canny"));
    EXPECT_EQ(host.processed, 1);
    // The host ran the stage on its frame: threshold and Canny on the third channel only.
    ASSERT_TRUE(host.result.hasData());
    EXPECT_EQ(maxDifference(channelOf(host.result.get(), 0), channelOf(host.image.get(), 0)), 0.0);
    EXPECT_GT(maxDifference(channelOf(host.result.get(), 2), channelOf(host.image.get(), 2)), 0.0);
    dialog.hide();
}

// Each preset, chosen in the dialog, replaces the three slots' filters at the next apply; the
// choice shows the preset the selected filters match, and none after a slot is changed.
TEST_F(PreparationEditorTest, APresetReplacesTheFiltersOfEverySlot) {
    PreparationDialog& dialog = openDialog();
    Fl_Choice& presets = const_cast<Fl_Choice&>(dialog.getPresetChoice());
    EXPECT_TRUE(presets.active());
    EXPECT_EQ(choiceLabels(presets), (Names{"No Filter", "Default"}));
    EXPECT_EQ(Dialog::choiceLabel(presets), "Default");

    // Index 0 is the preset called No Filter, which puts the filter of that name in all three
    // slots.
    choose(presets, 0);
    EXPECT_TRUE(dialog.isApplyPending());
    EXPECT_EQ(Dialog::choiceLabel(presets), "No Filter");
    timer.advance(0.65);
    EXPECT_EQ(selectedNames(preparation), (Names{"No Filter", "No Filter", "No Filter"}));
    EXPECT_EQ(host.processed, 1);
    // Without filters the stage hands the frame on as it came.
    ASSERT_TRUE(host.result.hasData());
    EXPECT_EQ(maxDifference(host.result.get(), host.image.get()), 0.0);

    dialog.selectFilter(1, "Canny");
    // No Filter, Canny, No Filter matches neither preset, so the choice goes blank.
    EXPECT_EQ(Dialog::choiceLabel(presets), "");
    // Chosen while the apply for Canny is still pending. The preset overrides it and both end in a
    // single run, so processed goes from 1 to 2.
    choose(presets, 1);
    timer.advance(0.65);
    EXPECT_EQ(selectedNames(preparation), (Names{"Threshold", "Erode", "No Filter"}));
    EXPECT_EQ(Dialog::choiceLabel(presets), "Default");
    EXPECT_EQ(host.processed, 2);
    dialog.hide();
}

TEST_F(PreparationEditorTest, FilterDialogsApplyTheirValuesToTheirOwnFilters) {
    // Each filter dialog has a pending apply of its own, unlike the changes within one dialog,
    // which are gathered into one.
    dialogOf<ThresholdDialog>(editor, 0, "Threshold").setThreshold(100.0);
    dialogOf<ThresholdDialog>(editor, 0, "Threshold").selectType("Binary");
    dialogOf<CannyDialog>(editor, 0, "Canny").setThreshold1(10.0);
    dialogOf<CannyDialog>(editor, 0, "Canny").setThreshold2(90.0);
    dialogOf<CannyDialog>(editor, 0, "Canny").selectApertureSize("Sobel 5x5");
    dialogOf<ErodeDialog>(editor, 0, "Erode").setIterations(4);
    dialogOf<DilateDialog>(editor, 0, "Dilate").setIterations(7);
    // A type the table does not know leaves the type alone.
    dialogOf<ThresholdDialog>(editor, 1, "Threshold").setThreshold(20.0);
    dialogOf<ThresholdDialog>(editor, 1, "Threshold").selectType("Median");
    timer.advance(0.65);
    // Nine changes, but five dialogs: Threshold, Canny, Erode and Dilate of slot 0, and Threshold
    // of slot 1. That gives five runs.
    EXPECT_EQ(host.processed, 5);
    EXPECT_EQ(filterOf<Threshold>(preparation, 0, "Threshold").threshold, 100.0);
    // Binary is the first entry of the type list, so it is stored as 0.
    EXPECT_EQ(filterOf<Threshold>(preparation, 0, "Threshold").type, 0);
    EXPECT_EQ(filterOf<Canny>(preparation, 0, "Canny").threshold1, 10.0);
    EXPECT_EQ(filterOf<Canny>(preparation, 0, "Canny").threshold2, 90.0);
    EXPECT_EQ(filterOf<Canny>(preparation, 0, "Canny").apertureSize, 5);
    EXPECT_EQ(filterOf<Erode>(preparation, 0, "Erode").iterations, 4u);
    EXPECT_EQ(filterOf<Dilate>(preparation, 0, "Dilate").iterations, 7u);
    // The threshold is applied although the type beside it was unknown; the type keeps its default
    // of 3, To Zero.
    EXPECT_EQ(filterOf<Threshold>(preparation, 1, "Threshold").threshold, 20.0);
    EXPECT_EQ(filterOf<Threshold>(preparation, 1, "Threshold").type, 3);
    // Filters whose dialogs were not touched keep their defaults.
    EXPECT_EQ(filterOf<Erode>(preparation, 1, "Erode").iterations, 1u);
    EXPECT_EQ(filterOf<Canny>(preparation, 2, "Canny").threshold2, 50.0);
}

TEST_F(PreparationEditorTest, FramesShowTheStoredChannelButLeaveAPendingChoiceAlone) {
    PreparationDialog& dialog = openDialog();
    // Set on the stage behind the dialog's back; the next frameShown has to bring the dialog into
    // line.
    preparation.setChannel("R");
    Image frame = syntheticFrame(40, 30, 3);
    editor.frameShown(frame);
    preparation.process(frame);
    EXPECT_EQ(dialog.getChannel(), "R");
    EXPECT_EQ(choiceLabels(dialog.getChannelChoice()), (Names{"BGR", "B", "G", "R"}));

    Fl_Choice& channels = const_cast<Fl_Choice&>(dialog.getChannelChoice());
    // Index 1 is B. Until the apply fires, the stage still stores R, and the frame below must not
    // put R back into the dialog.
    choose(channels, 1);
    Image next = syntheticFrame(40, 30, 3);
    editor.frameShown(next);
    preparation.process(next);
    EXPECT_EQ(dialog.getChannel(), "B");
    timer.advance(0.65);
    EXPECT_EQ(preparation.getChannel(), "B");

    // A grey frame offers GRAY alone. The stored B is not in that list, so the dialog shows no
    // selection, but the stage must keep B for later colour frames.
    Image grey = syntheticFrame(40, 30, 1);
    editor.frameShown(grey);
    preparation.process(grey);
    EXPECT_EQ(choiceLabels(dialog.getChannelChoice()), (Names{"GRAY"}));
    EXPECT_EQ(dialog.getChannel(), "");
    EXPECT_EQ(preparation.getChannel(), "B");
    dialog.hide();
}

namespace {

// Together with fromXml this copies one stage's settings into another by way of an archive.
std::string toXml(const Preparation& preparation) {
    return archive_testing::save(Kind::Xml, "Preparation", preparation);
}

// Reading replaces the stage's filters, so pointers and references to the former ones must not be
// used afterwards.
void fromXml(const std::string& text, Preparation& preparation) {
    archive_testing::load(Kind::Xml, text, "Preparation", preparation);
}

// A stage set up unlike the default in every slot.
void configure(Preparation& preparation) {
    preparation.setChannel("G");
    auto& canny = filterOf<Canny>(preparation, 0, "Canny");
    canny.threshold1 = 5.0;
    canny.threshold2 = 80.0;
    canny.apertureSize = 7;
    preparation.selectFilter(0, "Canny");
    preparation.selectFilter(1, "Low-Pass");
    // Slot 1 has Low-Pass selected, so these values belong to a filter that is not in use. They
    // must survive an archive all the same.
    filterOf<Threshold>(preparation, 1, "Threshold").threshold = 99.0;
    filterOf<Threshold>(preparation, 1, "Threshold").type = 1;
    filterOf<Dilate>(preparation, 2, "Dilate").iterations = 3;
    preparation.selectFilter(2, "Dilate");
}

} // namespace
TEST_F(PreparationEditorTest, TheFilterDialogsShowTheFiltersRead) {
    configure(preparation);
    for (const Kind kind : archive_testing::allKinds) {
        SCOPED_TRACE(kind);
        Preparation copy;
        archive_testing::roundTrip(kind, "Preparation", preparation, copy);
        // Made after the read, since the dialogs take their values from the filters when the
        // editor creates them.
        const PreparationEditor copyEditor(copy, host.image, host.processing());
        auto& cannyDialog = dialogOf<CannyDialog>(copyEditor, 0, "Canny");
        EXPECT_EQ(cannyDialog.getThreshold2(), 80.0);
        EXPECT_EQ(cannyDialog.getApertureSize(), "Sobel 7x7");
        // Showing the values read must not count as a change that has to be applied.
        EXPECT_FALSE(cannyDialog.isApplyPending());
        EXPECT_EQ(dialogOf<ThresholdDialog>(copyEditor, 1, "Threshold").getType(),
                  "Binary Inverse");
        EXPECT_EQ(dialogOf<DilateDialog>(copyEditor, 2, "Dilate").getIterations(), 3.0);
    }
}

TEST_F(PreparationEditorTest, ReadingIntoTheStageListsTheFiltersReadAtTheNextFrame) {
    Preparation original;
    configure(original);
    PreparationDialog& dialog = openDialog();
    // The dialog is open during the read and still lists the former filters' dialogs until a frame
    // arrives.
    fromXml(toXml(original), preparation);
    // The filter dialogs made before the read are left alone: they refer to filters now gone.
    editor.frameShown(host.image);
    // Catching up with the stage must not schedule an apply, as the values came from the stage
    // itself.
    EXPECT_FALSE(dialog.isApplyPending());
    EXPECT_EQ(dialog.getChannel(), "G");
    for (int slot = 0; slot < Preparation::slots; ++slot) {
        const Fl_Choice& choice = dialog.getFilterChoice(slot);
        EXPECT_EQ(choiceLabels(choice), keys);
        // The entries must carry the new dialogs; a leftover pointer would open one made for a
        // former filter.
        for (int index = 0; index < choice.size() - 1; ++index)
            EXPECT_EQ(choice.menu()[index].user_data(), editor.findFilterDialog(slot, keys[index]));
    }
    EXPECT_EQ(dialog.getFilter(0), "Canny");
    // Child 2 is the Setup button of slot 0, active because Canny has a dialog.
    auto* setup = dynamic_cast<Fl_Button*>(dialog.child(2));
    ASSERT_TRUE(setup->active());
    setup->do_callback();
    EXPECT_TRUE(editor.findFilterDialog(0, "Canny")->shown());
    editor.findFilterDialog(0, "Canny")->hide();
    dialog.cancelApply();
    timer.advance(0.65);
    EXPECT_EQ(preparation.getChannel(), "G");
}

TEST_F(PreparationEditorTest, AnApplyPendingWhenTheStageReadsNewFiltersLeavesThemAlone) {
    Preparation original;
    configure(original);
    // Schedules an apply of 11 to the filter that the read below replaces.
    dialogOf<CannyDialog>(editor, 0, "Canny").setThreshold2(11.0);
    ASSERT_TRUE(editor.findFilterDialog(0, "Canny")->isApplyPending());
    fromXml(toXml(original), preparation);
    // The pending apply comes due here, after its filter is gone. It must neither reach for that
    // filter nor write 11 over the 80 just read.
    timer.advance(0.65);
    EXPECT_EQ(filterOf<Canny>(preparation, 0, "Canny").threshold2, 80.0);
    // At the next frame the editor makes dialogs for the filters read.
    editor.frameShown(host.image);
    EXPECT_EQ(dialogOf<CannyDialog>(editor, 0, "Canny").getThreshold2(), 80.0);
    // The new dialog must be tied to the new filter, so an ordinary change gets through again.
    dialogOf<CannyDialog>(editor, 0, "Canny").setThreshold2(12.0);
    timer.advance(0.65);
    EXPECT_EQ(filterOf<Canny>(preparation, 0, "Canny").threshold2, 12.0);
}

namespace {

// A frame and the stage's channel: an open editor, told about each frame, must leave what the
// stage does to it as it is without one.
struct ShownChannel {
    std::string label;
    int channels;
    // Handed to the frame's setCOI; the frame must report the same value after the stage has run.
    int frameChannel;
    // The name stored in the stage. It may be empty or name a channel the frame does not have.
    std::string channel;
};

std::ostream& operator<<(std::ostream& out, const ShownChannel& shown) {
    return out << shown.label;
}

// Takes the host, the stage and the editor from the plain fixture and adds the parameter.
class PreparationEditorChannel : public PreparationEditorTest,
                                 public testing::WithParamInterface<ShownChannel> {};

} // namespace

TEST_P(PreparationEditorChannel, AnOpenEditorChangesNothingTheStageDoesToAFrame) {
    const ShownChannel& shown = GetParam();
    showFrame(syntheticFrame(40, 30, shown.channels));
    openDialog();
    // The reference: set up exactly like the stage under test, but with no editor attached.
    Preparation alone;
    for (Preparation* stage : {&preparation, &alone}) {
        stage->setChannel(shown.channel);
        ASSERT_TRUE(stage->selectFilter(0, "Canny"));
        ASSERT_TRUE(stage->selectFilter(1, "No Filter"));
    }
    // Two frames, so that anything the first one changed in the stage would show in the second.
    for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
        Image frame = syntheticFrame(40, 30, shown.channels);
        frame.setCOI(shown.frameChannel);
        // Copied after setCOI and before either stage runs, so both start from the same pixels and
        // channel.
        Image same(frame);
        editor.frameShown(frame);
        preparation.process(frame);
        alone.process(same);
        EXPECT_EQ(frame.getCOI(), shown.frameChannel);
        EXPECT_EQ(maxDifference(frame.get(), same.get()), 0.0);
        // The open dialog must not write its own selection back: with A on a three-channel frame
        // it has no matching entry, yet the stage must still store A.
        EXPECT_EQ(preparation.getChannel(), shown.channel);
    }
    editor.getDialog()->hide();
}

// The cases pair the stage's channel with the frame's own: a name alone, the frame's own alone,
// both at once, and names that a frame of three or two channels lacks.
INSTANTIATE_TEST_SUITE_P(PreparationEditorTest, PreparationEditorChannel,
                         testing::Values(ShownChannel{"SecondChannel", 3, 0, "G"},
                                         ShownChannel{"EmptyKeepsTheFramesOwn", 3, 3, ""},
                                         ShownChannel{"AllChannelsByNameOverTheFramesOwn", 3, 2,
                                                      "BGR"},
                                         ShownChannel{"NoSuchChannel", 3, 0, "A"},
                                         ShownChannel{"FrameWithoutChannelNames", 2, 0, "G"},
                                         ShownChannel{"GreyFrameByName", 1, 0, "GRAY"}));
