/*
 * Works the measures dialog through its widgets, found by label, and compares its list, its
 * message and the Analysis behind it with expected values. Edits gather in the dialog, where
 * getEdited() shows them, and reach the analysis on OK, which also runs the applied callback;
 * Cancel drops them, and the next open() starts again from the analysis. Choices are set by index,
 * not by point number, so with points 1, 2 and 4 offered, index 2 means P4. Refused input leaves a
 * message and changes nothing.
 */
#include "ui/dialogs/MeasuresDialog.h"

#include "WidgetTesting.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Int_Input.H>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using widget_testing::choiceLabels;
using widget_testing::choose;
using widget_testing::findWidget;
using widget_testing::tick;
using widget_testing::type;

// The dialog over an analysis with one measure, opened with the points P1, P2 and P4.
class MeasuresDialogTest : public testing::Test {
protected:
    MeasuresDialogTest() {
        analysis.addMeasure(Measure(Measure::Kind::Distance, 1, 2));
        dialog.setApplied([this] { ++applied; });
        dialog.open({1, 2, 4});
        // Lets FLTK handle its pending events, so that a test starts with the window already
        // shown.
        Fl::check();
    }
    // Some tests end with the window still open, such as the one for invalid input, so it is
    // closed here.
    ~MeasuresDialogTest() override { dialog.hide(); }

    // Clicks the button of that label, as a user does.
    void click(const char* label) {
        // The callback is run directly, with no mouse event. A failed ASSERT returns from this
        // helper alone, so the calling test goes on after a missing button.
        Fl_Button* button = findWidget<Fl_Button>(dialog, label);
        ASSERT_NE(button, nullptr) << label;
        button->do_callback();
    }
    // The label must belong to a choice of the dialog, because the pointer found is dereferenced
    // as it is.
    Fl_Choice& choice(const char* label) { return *findWidget<Fl_Choice>(dialog, label); }
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        Fl_Hold_Browser& list = *findWidget<Fl_Hold_Browser>(dialog, "Measures");
        // Lines of an FLTK browser count from 1 to size(), inclusive.
        for (int line = 1; line <= list.size(); ++line)
            names.push_back(list.text(line));
        return names;
    }

    // Declared before the dialog, which is built on it and writes to it on OK, so it is also
    // destroyed after the dialog.
    Analysis analysis;
    // Counts the runs of the applied callback.
    int applied = 0;
    MeasuresDialog dialog{420, analysis};
};

TEST_F(MeasuresDialogTest, ShowsTheMeasuresAndOffersTheKindsAndPoints) {
    EXPECT_STREQ(dialog.label(), "Measures");
    EXPECT_TRUE(dialog.shown());
    EXPECT_EQ(listed(), std::vector<std::string>{"P1-P2 distance"});
    EXPECT_EQ(choiceLabels(choice("Kind")),
              (std::vector<std::string>{"Distance", "Strain", "Angle", "Angle to Horizontal"}));
    // The labels come from the numbers passed to open(): 3 was not among them, so P4 follows P2
    // and has index 2.
    for (const char* label : {"First Point", "Second Point", "Third Point"})
        EXPECT_EQ(choiceLabels(choice(label)), (std::vector<std::string>{"P1", "P2", "P4"}));
    EXPECT_EQ(choiceLabels(choice("Strain Unit")), (std::vector<std::string>{"µε", "%"}));
    // Only an angle takes a third point, only a strain a gauge length.
    Fl_Float_Input& gauge = *findWidget<Fl_Float_Input>(dialog, "Gauge Length [length unit]");
    // The dialog opens with neither an angle nor a strain chosen, so both extra fields start
    // inactive.
    EXPECT_FALSE(choice("Third Point").active());
    EXPECT_FALSE(gauge.active());
    // Index 2 is Angle and index 1, further down, is Strain. Going from one to the other shows
    // that a field is switched off again as well as on.
    choose(choice("Kind"), 2);
    EXPECT_TRUE(choice("Third Point").active());
    choose(choice("Kind"), 1);
    EXPECT_TRUE(gauge.active());
    EXPECT_FALSE(choice("Third Point").active());
}

TEST_F(MeasuresDialogTest, AddRemoveAndOkWriteTheAnalysis) {
    // P4-P1-P2 angle.
    choose(choice("Kind"), 2);
    // The indices 2, 0 and 1 pick P4, P1 and P2, in the order in which the label and the stored
    // measure name them.
    choose(choice("First Point"), 2);
    choose(choice("Second Point"), 0);
    choose(choice("Third Point"), 1);
    click("Add");
    // P2-P4 strain against 12.5 length units.
    choose(choice("Kind"), 1);
    choose(choice("First Point"), 1);
    choose(choice("Second Point"), 2);
    type(*findWidget<Fl_Float_Input>(dialog, "Gauge Length [length unit]"), "12.5");
    click("Add");
    // New measures go to the end of the list, after the one from the analysis.
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"P1-P2 distance", "P4-P1-P2 angle", "P2-P4 strain"}));
    // Remove the first.
    findWidget<Fl_Hold_Browser>(dialog, "Measures")->value(1);
    click("Remove");
    EXPECT_EQ(listed(), (std::vector<std::string>{"P4-P1-P2 angle", "P2-P4 strain"}));
    // Index 1 is the percent sign, read back below as StrainUnit::Percent.
    choose(choice("Strain Unit"), 1);
    tick(*findWidget<Fl_Check_Button>(dialog, "Derivatives"), true);
    type(*findWidget<Fl_Int_Input>(dialog, "Window [samples]"), "9");
    type(*findWidget<Fl_Int_Input>(dialog, "Order"), "3");
    // Nothing reaches the analysis before OK.
    EXPECT_EQ(analysis.getMeasures().size(), 1u);
    click("OK");
    EXPECT_FALSE(dialog.shown());
    // One run for the whole session: the two Adds and the Remove before OK did not count.
    EXPECT_EQ(applied, 1);
    // The strain has no third point, so 0 stands in its place before the gauge length of 12.5.
    EXPECT_EQ(analysis.getMeasures(),
              (std::vector<Measure>{Measure(Measure::Kind::Angle, 4, 1, 2),
                                    Measure(Measure::Kind::Strain, 2, 4, 0, 12.5)}));
    EXPECT_EQ(analysis.getStrainUnit(), Measure::StrainUnit::Percent);
    EXPECT_TRUE(analysis.areDerivativesEnabled());
    EXPECT_EQ(analysis.getWindow(), 9u);
    EXPECT_EQ(analysis.getOrder(), 3u);
}

TEST_F(MeasuresDialogTest, CancelLeavesTheAnalysisAsItWas) {
    // A full copy, so that the comparison after Cancel covers every part that Analysis compares,
    // not just the measures.
    const Analysis before = analysis;
    click("Add");
    // Selects the first line, the measure that came from the analysis, so that Cancel has a
    // removal to undo as well as an addition.
    findWidget<Fl_Hold_Browser>(dialog, "Measures")->value(1);
    click("Remove");
    tick(*findWidget<Fl_Check_Button>(dialog, "Derivatives"), true);
    click("Cancel");
    EXPECT_FALSE(dialog.shown());
    EXPECT_EQ(analysis, before);
    EXPECT_EQ(applied, 0);
    // Opened again, it shows the analysis, not what was cancelled.
    dialog.open({1, 2});
    EXPECT_EQ(listed(), std::vector<std::string>{"P1-P2 distance"});
    EXPECT_EQ(findWidget<Fl_Check_Button>(dialog, "Derivatives")->value(), 0);
}

TEST_F(MeasuresDialogTest, InvalidInputIsToldAndKeepsTheDialogOpen) {
    struct Case {
        const char* window;
        const char* order;
        const char* message;
    };
    // Each row breaks one rule and keeps the other field valid, so the message shows which check
    // refused it. 8 is even, 53 is above 51 and an empty window is no number; an order of 5 is
    // within 1 to 5 but not below a window of 5, and 2.5 is not whole.
    const Case cases[] = {
        {"8", "2", "The window must be an odd number of samples from 3 to 51."},
        {"53", "2", "The window must be an odd number of samples from 3 to 51."},
        {"", "2", "The window must be an odd number of samples from 3 to 51."},
        {"7", "0", "The order must be from 1 to 5 and below the window."},
        {"5", "5", "The order must be from 1 to 5 and below the window."},
        {"7", "2.5", "The order must be from 1 to 5 and below the window."},
    };
    const Analysis before = analysis;
    for (const Case& c : cases) {
        type(*findWidget<Fl_Int_Input>(dialog, "Window [samples]"), c.window);
        type(*findWidget<Fl_Int_Input>(dialog, "Order"), c.order);
        click("OK");
        EXPECT_EQ(dialog.getMessage(), c.message) << c.window << " " << c.order;
        EXPECT_TRUE(dialog.shown());
        EXPECT_EQ(analysis, before);
    }
    // The same point twice, a bad gauge length, nothing selected to remove.
    choose(choice("First Point"), 1);
    // Both choices now stand at index 1, so the measure would run from P2 to P2.
    choose(choice("Second Point"), 1);
    click("Add");
    EXPECT_EQ(dialog.getMessage(), "Choose different points.");
    choose(choice("Second Point"), 2);
    choose(choice("Kind"), 1);
    // The kind must be Strain here for the gauge length to count. "inf" is the special case:
    // number parsers such as strtod accept it and it is above 0, yet it has to be refused like the
    // others.
    for (const char* text : {"0", "-2", "abc", "inf"}) {
        type(*findWidget<Fl_Float_Input>(dialog, "Gauge Length [length unit]"), text);
        click("Add");
        EXPECT_EQ(dialog.getMessage(),
                  "The gauge length must be a number above 0, or empty for the distance in the "
                  "first Record.")
            << text;
    }
    // With no line selected, Remove has nothing to work on and has to say so.
    findWidget<Fl_Hold_Browser>(dialog, "Measures")->deselect();
    click("Remove");
    EXPECT_EQ(dialog.getMessage(), "Select the measure to remove.");
    // None of the refused Adds left a line behind.
    EXPECT_EQ(listed(), std::vector<std::string>{"P1-P2 distance"});
    // A valid action clears the message.
    type(*findWidget<Fl_Float_Input>(dialog, "Gauge Length [length unit]"), "");
    // The choices still stand at Strain, P2 and P4 from the steps above, and an empty gauge length
    // is allowed, so this Add succeeds.
    click("Add");
    EXPECT_EQ(dialog.getMessage(), "");
    EXPECT_EQ(listed(), (std::vector<std::string>{"P1-P2 distance", "P2-P4 strain"}));
}

TEST_F(MeasuresDialogTest, TheListIsLimitedAndNeedsPoints) {
    // Starts at 1 because the fixture's measure already takes one place: for a limit of 64, 63
    // clicks fill the list. The choices stay untouched, so the same measure is added again and
    // again, and duplicates are accepted.
    for (std::size_t k = 1; k < Analysis::maxMeasures; ++k)
        click("Add");
    EXPECT_EQ(dialog.getEdited().getMeasures().size(), Analysis::maxMeasures);
    EXPECT_EQ(dialog.getMessage(), "");
    click("Add");
    EXPECT_EQ(dialog.getMessage(), "There can be at most 64 measures.");
    EXPECT_EQ(dialog.getEdited().getMeasures().size(), Analysis::maxMeasures);

    // Opening again loads the analysis with its single measure, so the list is no longer full and
    // the refusal below comes from the lack of points, not from the limit.
    dialog.open({});
    click("Add");
    EXPECT_EQ(dialog.getMessage(), "There are no followed points to measure between.");
    EXPECT_FALSE(choice("First Point").active());
}

} // namespace
