// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "TestHost.h"
#include "WidgetTesting.h"
#include "process/records/Analysis.h"
#include "process/records/RecordsCsv.h"
#include "ui/records/RecordsPlot.h"
#include "ui/records/RecordsTable.h"
#include "ui/records/RecordsWindow.h"

#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <string>
#include <vector>

namespace {

// The items of a check list, in order.
std::vector<std::string> itemsOf(Fl_Check_Browser& list) {
    std::vector<std::string> items;
    for (int i = 1; i <= list.nitems(); ++i)
        items.push_back(list.text(i));
    return items;
}

} // namespace

// The "Matches" switch writes the project's Analysis; with the next Records the table shows every
// point's match score and uncertainty, and the plot takes them as columns up like any other.
TEST(RecordsWindowMatchesTest, TheSwitchShowsTheMatchAndSigmaColumnsToPlot) {
    TestHost host;
    Analysis analysis;
    RecordsWindow window(
        host.scaleSource(), [&analysis]() -> const Analysis& { return analysis; },
        [&analysis](const Analysis& changed) { analysis = changed; });
    const boost::posix_time::ptime start =
        boost::posix_time::time_from_string("2026-12-26 06:00:00");
    RecordsCsv::Series current;
    for (int k = 0; k < 6; ++k)
        current.push_back(Record({{1, Point2D(10 + k, 20), false, 1.0 - 0.01 * k, 0.01 * (k + 1)}},
                                 start + boost::posix_time::milliseconds(40 * k)));
    window.setRecords({}, current);
    Fl_Check_Button* matches = widget_testing::findWidget<Fl_Check_Button>(window, "Matches");
    ASSERT_NE(matches, nullptr);
    EXPECT_EQ(matches->value(), 0);
    EXPECT_EQ(window.getTable().columnCount(), 6);

    widget_testing::tick(*matches, true);
    EXPECT_TRUE(analysis.areMatchesShown());
    window.setRecords({}, current);
    RecordsTable& table = window.getTable();
    ASSERT_EQ(table.columnCount(), 10);
    EXPECT_STREQ(table.columnHeading(6), "P1 match");
    EXPECT_STREQ(table.columnHeading(7), "P1 σ [px]");
    EXPECT_EQ(table.cell(2, 6), "0.98");
    EXPECT_EQ(table.cell(2, 7), "0.03");
    const std::vector<std::string> items = itemsOf(window.getVerticalList());
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[items.size() - 4], "P1 match");
    EXPECT_EQ(items[items.size() - 3], "P1 σ [px]");
    EXPECT_EQ(items.back(), "P1 scale");

    // The uncertainty up, against time: one line of its values.
    window.setAxes("time [s]", {"P1 σ [px]"});
    const PlotLayout layout = window.getPlot().layout();
    EXPECT_EQ(layout.getPositionTitle(), "P1 σ [px]");
    ASSERT_EQ(layout.getLines().size(), 1u);
    ASSERT_EQ(layout.getLines()[0].points.size(), current.size());
    EXPECT_NEAR(layout.getLines()[0].points.back().y, layout.row(0.06), 1e-9);

    // Off again: the columns go, and the plot goes back to the first point's x and y.
    widget_testing::tick(*matches, false);
    EXPECT_FALSE(analysis.areMatchesShown());
    window.setRecords({}, current);
    EXPECT_EQ(table.columnCount(), 6);
    EXPECT_EQ(window.getPlot().layout().getLines().size(), 2u);

    // An Analysis changed elsewhere (the command line's --match, a project opened) shows in the
    // switch.
    analysis.setMatchesShown(true);
    window.setRecords({}, current);
    EXPECT_EQ(matches->value(), 1);
}
