/*
 * Drives the preparation dialog on its own, without a stage behind it: its geometry, its channel
 * list, its three filter slots and the preset choice. Filters are added to a slot together with
 * the dialog that sets them up, or null if there is none, and the slot's selection then decides
 * whether its Setup button works. Tests that select filters leave an apply pending and cancel it
 * before they end.
 */
#include "ui/dialogs/PreparationDialog.h"
#include "FltkWait.h"
#include "WidgetTesting.h"
#include "ui/dialogs/CannyDialog.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

class PreparationDialogTest : public testing::Test {
protected:
    // The children are the channel choice at 0, then a filter choice and its button per slot, then
    // the preset choice at 7. Slot 1 thus has its choice at 3 and its button at 4.
    Fl_Button& setupButton(int slot) {
        return *dynamic_cast<Fl_Button*>(dialog.child(2 + 2 * slot));
    }
    std::vector<std::string> channels() const {
        return widget_testing::choiceLabels(dialog.getChannelChoice());
    }

    PreparationDialog dialog{"Preparation"};
    CannyDialog canny;
};

} // namespace

TEST_F(PreparationDialogTest, Layout) {
    EXPECT_STREQ(dialog.label(), "Preparation");
    EXPECT_EQ(dialog.w(), 480);
    EXPECT_EQ(dialog.h(), 168);
    ASSERT_EQ(dialog.children(), 8);
    const Fl_Widget* preset = dialog.child(7);
    EXPECT_EQ(preset, &dialog.getPresetChoice());
    EXPECT_STREQ(preset->label(), "Preset");
    EXPECT_EQ(preset->y(), 0);
    EXPECT_EQ(preset->x(), 158);
    EXPECT_EQ(preset->w(), 321);
    EXPECT_FALSE(preset->active());
    const Fl_Widget* channel = dialog.child(0);
    EXPECT_EQ(channel, &dialog.getChannelChoice());
    EXPECT_STREQ(channel->label(), "Channel");
    EXPECT_EQ(channel->x(), 158);
    EXPECT_EQ(channel->y(), 48);
    EXPECT_EQ(channel->w(), 321);
    EXPECT_EQ(channel->h(), 24);
    EXPECT_EQ(channel->user_data(), nullptr);
    EXPECT_FALSE(channel->active());
    const char* labels[] = {"Filter 1", "Filter 2", "Filter 3"};
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        const Fl_Choice& choice = dialog.getFilterChoice(slot);
        EXPECT_EQ(dialog.child(1 + 2 * slot), &choice);
        EXPECT_STREQ(choice.label(), labels[slot]);
        EXPECT_EQ(choice.x(), 158);
        // Rows of 24 start at 96, 120 and 144, so the last one ends at the dialog's height of 168.
        // Across, the choice ends at 158 + 215 = 373, where the button begins.
        EXPECT_EQ(choice.y(), 96 + 24 * slot);
        EXPECT_EQ(choice.w(), 215);
        EXPECT_EQ(choice.h(), 24);
        EXPECT_EQ(choice.user_data(), &choice);
        EXPECT_FALSE(choice.active());
        const Fl_Button& button = setupButton(slot);
        EXPECT_STREQ(button.label(), "Setup...");
        EXPECT_EQ(button.x(), 373);
        EXPECT_EQ(button.y(), 96 + 24 * slot);
        EXPECT_EQ(button.w(), 105);
        EXPECT_EQ(button.h(), 24);
        EXPECT_EQ(button.user_data(), &button);
    }
}

TEST_F(PreparationDialogTest, ChannelsAreListedSelectedAndClearedWithoutApplying) {
    // An empty name adds no entry, so the choice stays inactive.
    dialog.addChannel("");
    EXPECT_FALSE(dialog.getChannelChoice().active());
    // The second G is a duplicate and must not be listed again.
    for (const char* name : {"BGR", "B", "G", "R", "G"})
        dialog.addChannel(name);
    EXPECT_TRUE(dialog.getChannelChoice().active());
    EXPECT_EQ(channels(), (std::vector<std::string>{"BGR", "B", "G", "R"}));
    dialog.selectChannel("G");
    EXPECT_EQ(dialog.getChannel(), "G");
    // A name that is not in the list clears the selection instead of keeping G.
    dialog.selectChannel("A");
    EXPECT_EQ(dialog.getChannel(), "");
    EXPECT_FALSE(dialog.isApplyPending());
    dialog.clearChannels();
    EXPECT_TRUE(channels().empty());
    EXPECT_FALSE(dialog.getChannelChoice().active());
    EXPECT_EQ(dialog.getChannel(), "");
}

TEST_F(PreparationDialogTest, TheSelectedFilterDecidesWhetherSetupOpensADialog) {
    // The empty name is ignored here as well, even though a dialog comes with it.
    dialog.addFilter(1, "", &canny);
    EXPECT_FALSE(dialog.getFilterChoice(1).active());
    dialog.addFilter(1, "Canny", &canny);
    dialog.addFilter(1, "No Filter", nullptr);
    EXPECT_TRUE(dialog.getFilterChoice(1).active());
    EXPECT_FALSE(dialog.getFilterChoice(0).active());

    dialog.selectFilter(1, "No Filter");
    EXPECT_EQ(dialog.getFilter(1), "No Filter");
    EXPECT_FALSE(setupButton(1).active());
    // Unlike selectChannel, selectFilter schedules an apply.
    EXPECT_TRUE(dialog.isApplyPending());

    dialog.selectFilter(1, "Canny");
    EXPECT_TRUE(setupButton(1).active());
    setupButton(1).do_callback();
    EXPECT_TRUE(canny.shown());
    canny.hide();

    // A choice made by the user works the same way.
    widget_testing::choose(dialog.getFilterChoice(1), 1);
    EXPECT_FALSE(setupButton(1).active());

    // Median was never added to this slot, so nothing is selected afterwards.
    dialog.selectFilter(1, "Median");
    EXPECT_EQ(dialog.getFilter(1), "");
    EXPECT_FALSE(setupButton(1).active());
    // do_callback runs the callback even on an inactive button, so this shows that the callback
    // itself opens nothing without a selected filter.
    setupButton(1).do_callback();
    EXPECT_FALSE(canny.shown());
    dialog.cancelApply();
}

TEST_F(PreparationDialogTest, ClearingTheFiltersEmptiesEverySlot) {
    for (int slot = 0; slot < 3; ++slot)
        dialog.addFilter(slot, "Canny", &canny);
    dialog.selectFilter(2, "Canny");
    dialog.clearFilters();
    for (int slot = 0; slot < 3; ++slot) {
        // Fl_Choice counts the terminating entry in size(), so 0 means that there is no menu at
        // all.
        EXPECT_EQ(dialog.getFilterChoice(slot).size(), 0);
        EXPECT_FALSE(dialog.getFilterChoice(slot).active());
        EXPECT_FALSE(setupButton(slot).active());
        EXPECT_EQ(dialog.getFilter(slot), "");
    }
    dialog.cancelApply();
}

TEST_F(PreparationDialogTest, ASlotOutsideTheThreeIsARangeError) {
    for (int slot : {-1, 3}) {
        try {
            dialog.getFilterChoice(slot);
            FAIL() << slot;
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "PreparationDialog::getFilterChoice - index out of range");
        }
    }
    // Adding and selecting check the slot too, on both sides of the range 0 to 2.
    EXPECT_THROW(dialog.addFilter(3, "Canny", nullptr), std::out_of_range);
    EXPECT_THROW(dialog.selectFilter(-1, "Canny"), std::out_of_range);
}
