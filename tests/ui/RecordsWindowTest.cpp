// GoogleTest and the imaging library come before the toolkit's headers: the X11 macros they
// bring (None, Bool) clash with them.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "FltkWait.h"
#include "TempDirectory.h"
#include "TestHost.h"
#include "process/records/RecordColumns.h"
#include "process/records/RecordsCsv.h"
#include "ui/records/RecordsPlot.h"
#include "ui/records/RecordsTable.h"
#include "ui/records/RecordsWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Spinner.H>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using boost::posix_time::time_from_string;

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ','))
        fields.push_back(field);
    return fields;
}

// Two finished series and one in progress, with sub-pixel positions and fractions of seconds.
class RecordsWindowTest : public testing::Test {
protected:
    RecordsWindowTest() {
        finished.push_back({at("2005-08-16 11:23:07", 100, 100),
                            at("2005-08-16 11:23:09.04", 130.125, 140),
                            at("2005-08-16 11:24:10", 100.25, 99.5)});
        finished.push_back({at("2005-08-16 23:59:59", 0, 0), at("2005-08-17 00:00:01", -16, 0)});
        current = {at("2005-08-17 08:00:00", 320, 240), at("2005-08-17 08:00:00.5", 320, 256.75),
                   at("2005-08-17 08:00:01", 330, 250)};
        window.setRecords(finished, current);
    }

    Record at(const std::string& time, double x, double y) {
        now = time_from_string(time);
        return Record(Point2D(x, y));
    }

    boost::posix_time::ptime now;
    Record::ClockOverride clock{[this] { return now; }};
    TestHost host; // scale: 120 length units for 1600 pixels
    std::vector<RecordsCsv::Series> finished;
    RecordsCsv::Series current;
    RecordsWindow window{host.scaleSource()};
};

// The table shows the numbers of the CSV export, all but the time stamp, and the plot the same
// times and positions.
TEST_F(RecordsWindowTest, TheTableAndThePlotShowTheNumbersOfTheCsv) {
    std::ostringstream csv;
    RecordsCsv::write(csv, finished, current, host.scale);
    std::istringstream lines(csv.str());
    std::string line;
    std::getline(lines, line);
    const std::vector<std::string> header = split(line);
    RecordsTable& table = window.getTable();
    ASSERT_EQ(table.cols(), 6);
    const int shown[] = {0, 1, 3, 4, 5, 6};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(RecordsTable::heading(column), header[shown[column]]);
    int row = 0;
    const std::vector<RecordsPlot::Sample>& samples = window.getPlot().getSamples();
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = split(line);
        ASSERT_EQ(fields.size(), 7u) << line;
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(table.cell(row, column), fields[shown[column]]) << line;
        ASSERT_LT(row, static_cast<int>(samples.size()));
        EXPECT_EQ(samples[row].series, std::stoul(fields[0])) << line;
        EXPECT_DOUBLE_EQ(samples[row].seconds, std::stod(fields[3])) << line;
        EXPECT_DOUBLE_EQ(samples[row].x, std::stod(fields[4])) << line;
        EXPECT_DOUBLE_EQ(samples[row].y, std::stod(fields[5])) << line;
        ++row;
    }
    EXPECT_EQ(row, 8);
    EXPECT_EQ(table.rows(), 8);
    EXPECT_EQ(samples.size(), 8u);
    EXPECT_EQ(table.cell(1, 2), "2.04");
    EXPECT_EQ(table.cell(1, 3), "130.125");
}

TEST_F(RecordsWindowTest, ASeriesInProgressOfOneRecordIsNotShownYet) {
    current.resize(1);
    window.setRecords(finished, current);
    EXPECT_EQ(window.getTable().rows(), 5);
    window.setRecords({}, {});
    EXPECT_EQ(window.getTable().rows(), 0);
    EXPECT_TRUE(window.getPlot().getSamples().empty());
}

TEST_F(RecordsWindowTest, AnInvalidScaleLeavesTheWindowAsItWas) {
    host.scale.m = 0;
    EXPECT_THROW(window.setRecords(finished, {}), std::exception);
    EXPECT_EQ(window.getTable().rows(), 8);
}

int pixelsOfColour(const cv::Mat& picture, const unsigned char rgb[3]) {
    int count = 0;
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            if (picture.at<cv::Vec3b>(y, x) == cv::Vec3b(rgb[2], rgb[1], rgb[0]))
                ++count;
    return count;
}

// The PNG has the plot's size and shows both curves on white.
TEST_F(RecordsWindowTest, SavePlotWritesAPngOfThePlotsSize) {
    window.show();
    runEventsFor(0.2);
    const TempDirectory directory("odrel-plot");
    const std::string name = directory.path("plot.png");
    window.savePlot(name);
    const cv::Mat picture = cv::imread(name, cv::IMREAD_COLOR);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.cols, window.getPlot().w());
    EXPECT_EQ(picture.rows, window.getPlot().h());
    EXPECT_GT(pixelsOfColour(picture, RecordsPlot::xColour), 100);
    EXPECT_GT(pixelsOfColour(picture, RecordsPlot::yColour), 100);
    const unsigned char white[3] = {255, 255, 255};
    EXPECT_GT(pixelsOfColour(picture, white), picture.rows * picture.cols / 2);
    EXPECT_STREQ(window.getSaveButton().label(), "Save Plot...");
}

TEST_F(RecordsWindowTest, SavePlotReportsAFileThatCannotBeWritten) {
    try {
        window.savePlot("/nonexistent-folder/plot.png");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(
            error.what(),
            "RecordsWindow::savePlot - Cannot write the file \"/nonexistent-folder/plot.png\"");
    }
}

// Every cell of the table as the CSV export's lines give it, all but the time stamp.
void expectTableIsTheCsv(RecordsTable& table, const std::vector<RecordsCsv::Series>& finished,
                         const RecordsCsv::Series& current, const LengthScale& scale) {
    std::ostringstream csv;
    RecordsCsv::write(csv, finished, current, scale);
    std::istringstream lines(csv.str());
    std::string line;
    std::getline(lines, line);
    const int shown[] = {0, 1, 3, 4, 5, 6};
    int row = 0;
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = split(line);
        for (int column = 0; column < 6; ++column)
            ASSERT_EQ(table.cell(row, column), fields[shown[column]]) << line;
        ++row;
    }
    EXPECT_EQ(table.rows(), row);
}

// A series in progress that grows is taken Record by Record, as new rows only, and the table
// and the plot end up as the whole export would make them.
TEST_F(RecordsWindowTest, ASeriesThatGrowsShowsTheNumbersOfTheWholeCsv) {
    for (int k = 0; k < 40; ++k) {
        now += boost::posix_time::milliseconds(40);
        current.push_back(Record(Point2D(330 + 0.125 * k, 250 - k)));
        if (k % 7 == 0 || k == 39)
            window.setRecords(finished, current);
    }
    expectTableIsTheCsv(window.getTable(), finished, current, host.scale);
    RecordsWindow whole{host.scaleSource()};
    whole.setRecords(finished, current);
    const std::vector<RecordsPlot::Sample>& grown = window.getPlot().getSamples();
    const std::vector<RecordsPlot::Sample>& made = whole.getPlot().getSamples();
    ASSERT_EQ(grown.size(), made.size());
    for (std::size_t k = 0; k < grown.size(); ++k) {
        EXPECT_EQ(grown[k].series, made[k].series) << k;
        EXPECT_EQ(grown[k].seconds, made[k].seconds) << k;
        EXPECT_EQ(grown[k].x, made[k].x) << k;
        EXPECT_EQ(grown[k].y, made[k].y) << k;
    }
    // A new series after it, and a scale of another value, are shown as the export has them.
    finished.push_back(current);
    current = {at("2005-08-18 08:00:00", 1, 2), at("2005-08-18 08:00:01", 3, 4)};
    window.setRecords(finished, current);
    expectTableIsTheCsv(window.getTable(), finished, current, host.scale);
    host.scale.m = 30;
    window.setRecords(finished, current);
    expectTableIsTheCsv(window.getTable(), finished, current, host.scale);
}

// The same Records again change nothing; only a change is an update.
TEST_F(RecordsWindowTest, TheSameRecordsAgainAreNoUpdate) {
    const unsigned long updates = window.getUpdateCount();
    window.setRecords(finished, current);
    EXPECT_EQ(window.getUpdateCount(), updates);
    current.push_back(at("2005-08-17 08:00:02", 331, 251));
    window.setRecords(finished, current);
    EXPECT_EQ(window.getUpdateCount(), updates + 1);
}

// Another project's Records with as many finished series and nothing in progress are other
// Records: the window shows them, not those it showed before.
TEST_F(RecordsWindowTest, OtherFinishedSeriesOfTheSameCountAreShown) {
    std::vector<RecordsCsv::Series> other{
        {at("2006-01-02 10:00:00", 1, 1), at("2006-01-02 10:00:01", 2, 1)},
        {at("2006-01-02 11:00:00", 5, 5), at("2006-01-02 11:00:02", 5, 6.5)}};
    window.setRecords(finished, {});
    const unsigned long updates = window.getUpdateCount();
    window.setRecords(other, {});
    EXPECT_EQ(window.getUpdateCount(), updates + 1);
    RecordsTable& table = window.getTable();
    ASSERT_EQ(table.rows(), 4);
    EXPECT_EQ(table.cell(3, 2), "2");
    EXPECT_EQ(table.cell(3, 4), "6.5");
}

// The plot shows the series in progress and the finished ones checked in the list.
TEST_F(RecordsWindowTest, ThePlotShowsTheSeriesInProgressAndTheFinishedOnesChecked) {
    Fl_Check_Browser& list = window.getSeriesList();
    ASSERT_EQ(list.nitems(), 2);
    EXPECT_STREQ(list.text(1), "series 1 (3 Records)");
    EXPECT_STREQ(list.text(2), "series 2 (2 Records)");
    EXPECT_EQ(list.nchecked(), 0);
    const auto seriesDrawn = [this] {
        std::vector<unsigned> drawn;
        const PlotLayout layout = window.getPlot().layout();
        for (const PlotLayout::Line& line : layout.getLines())
            if (line.coordinate == 0)
                drawn.push_back(line.series);
        return drawn;
    };
    EXPECT_EQ(seriesDrawn(), std::vector<unsigned>{3});
    list.checked(2, 1);
    list.do_callback();
    EXPECT_EQ(seriesDrawn(), (std::vector<unsigned>{2, 3}));
    window.setSeriesChecked(1, true);
    EXPECT_EQ(seriesDrawn(), (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(list.nchecked(), 2);
    window.setSeriesChecked(2, false);
    window.setSeriesChecked(7, true);
    EXPECT_EQ(seriesDrawn(), (std::vector<unsigned>{1, 3}));
    // The series in progress, ended, joins the list and keeps the checks of the others.
    finished.push_back(current);
    current.clear();
    window.setRecords(finished, current);
    ASSERT_EQ(list.nitems(), 3);
    EXPECT_STREQ(list.text(3), "series 3 (3 Records)");
    EXPECT_EQ(seriesDrawn(), std::vector<unsigned>{1});
    // Other Records (a project opened) start the list again.
    window.setRecords({{at("2005-08-19 08:00:00", 1, 2)}}, {});
    EXPECT_EQ(list.nitems(), 1);
    EXPECT_EQ(list.nchecked(), 0);
}

// Length units come through the scale (120 units for 1600 px); an invalid scale keeps pixels.
TEST_F(RecordsWindowTest, TheAxesShowPixelsOrLengthUnits) {
    RecordsPlot& plot = window.getPlot();
    EXPECT_EQ(window.getUnits(), RecordsWindow::Units::pixels);
    EXPECT_EQ(plot.layout().getPositionTitle(), "position [px]");
    const double pixelRow = plot.layout().row(320);
    window.setUnits(RecordsWindow::Units::lengthUnits);
    EXPECT_EQ(window.getUnitChoice().value(), 1);
    PlotLayout layout = plot.layout();
    EXPECT_EQ(layout.getPositionTitle(), "position [length unit]");
    EXPECT_EQ(layout.getLegend()[0].label, "x [length unit]");
    // The current series' first x, 320 px, is 24 length units.
    EXPECT_DOUBLE_EQ(layout.getLines()[0].points[0].y, layout.row(24));
    EXPECT_NE(layout.row(24), pixelRow);
    // A new scale is taken with the next Records.
    host.scale.m = 240;
    current.push_back(at("2005-08-17 08:00:02", 320, 240));
    window.setRecords(finished, current);
    layout = plot.layout();
    EXPECT_DOUBLE_EQ(layout.getLines()[0].points[0].y, layout.row(48));
    host.scale.m = 0;
    window.setUnits(RecordsWindow::Units::pixels);
    EXPECT_EQ(plot.layout().getPositionTitle(), "position [px]");
    EXPECT_THROW(window.setUnits(RecordsWindow::Units::lengthUnits), std::runtime_error);
    EXPECT_EQ(window.getUnits(), RecordsWindow::Units::pixels);
    EXPECT_EQ(window.getUnitChoice().value(), 0);
    EXPECT_EQ(plot.getUnitName(), "px");
}

// The plot takes the Records' own numbers, not the CSV's texts read back: 0.1 + 0.2 and 2 / 3
// are written with 15 digits, which read back as other numbers. So are the new Records of a
// growing series.
TEST_F(RecordsWindowTest, ThePlotTakesTheRecordsExactNumbers) {
    const double x = 0.1 + 0.2;
    const double y = 2.0 / 3.0;
    current = {at("2005-08-17 08:00:00", x, y), at("2005-08-17 08:00:00.000001", y, x)};
    window.setRecords(finished, current);
    current.push_back(at("2005-08-17 08:00:02.5", y + 1, x));
    window.setRecords(finished, current);
    std::ostringstream csv;
    RecordsCsv::write(csv, finished, current, host.scale);
    std::istringstream lines(csv.str());
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(split(line));
    ASSERT_EQ(rows.size(), 9u);
    ASSERT_NE(std::stod(rows[6][4]), x);
    ASSERT_NE(std::stod(rows[6][5]), y);
    ASSERT_NE(std::stod(rows[8][4]), y + 1);
    ASSERT_NE(std::stod(rows[8][5]), x);
    const std::vector<RecordsPlot::Sample>& samples = window.getPlot().getSamples();
    ASSERT_EQ(samples.size(), 8u);
    const double expected[3][3] = {{0, x, y}, {1e-6, y, x}, {2.5, y + 1, x}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(samples[5 + k].series, 3u) << k;
        EXPECT_EQ(samples[5 + k].seconds, expected[k][0]) << k;
        EXPECT_EQ(samples[5 + k].x, expected[k][1]) << k;
        EXPECT_EQ(samples[5 + k].y, expected[k][2]) << k;
    }
    EXPECT_EQ(window.getTable().cell(7, 3), rows[8][4]);
}

// A name ending in ".svg" gets the plot as SVG, from the layout the window draws.
TEST_F(RecordsWindowTest, SavePlotWritesAnSvgForAnSvgName) {
    const TempDirectory directory("odrel-plot");
    const std::string name = directory.path("plot.svg");
    window.savePlot(name);
    std::ifstream file(name);
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str().rfind("<?xml", 0), 0u);
    EXPECT_NE(text.str().find("width=\"640\" height=\"320\""), std::string::npos);
    EXPECT_NE(text.str().find("<polyline"), std::string::npos);
    EXPECT_TRUE(cv::imread(name).empty());
}

// The CSV's line of fields as the table copies it: the shown columns, separated by tabs.
std::string tabbed(const std::string& line) {
    std::istringstream in(line);
    std::string field, result;
    for (const RecordColumns::Column& column : RecordColumns::all()) {
        std::getline(in, field, ',');
        if (column.shownInTable)
            result += (result.empty() ? "" : "\t") + field;
    }
    return result + "\n";
}

// Ctrl+A selects every row; the selection is copied as the CSV's header and lines of the
// table's columns, tab-separated.
TEST_F(RecordsWindowTest, TheSelectedRowsAreTheCsvLines) {
    std::ostringstream csv;
    RecordsCsv::write(csv, finished, current, host.scale);
    std::istringstream in(csv.str());
    std::vector<std::string> lines;
    std::string line;
    std::getline(in, line);
    const std::string header = tabbed(line);
    while (std::getline(in, line))
        lines.push_back(tabbed(line));
    RecordsTable& table = window.getTable();
    EXPECT_EQ(table.selectedLines(), "");
    table.set_selection(1, 0, 2, 5);
    EXPECT_EQ(table.selectedLines(), header + lines[1] + lines[2]);
    Fl::e_keysym = 'a';
    Fl::e_state = FL_CTRL;
    EXPECT_EQ(table.handle(FL_KEYBOARD), 1);
    Fl::e_state = 0;
    std::string all = header;
    for (const std::string& each : lines)
        all += each;
    EXPECT_EQ(table.selectedLines(), all);
}

} // namespace

namespace {

// Two points and a distance between them: the table takes every column, the plot any column
// against time or against another, each axis with its unit; the derivatives' controls write the
// Analysis the window's next Records are shown with.
TEST(RecordsWindowColumnsTest, ThePlotShowsAnyColumnAgainstAnyOther) {
    TestHost host;
    Analysis analysis;
    analysis.setMeasures({Measure(Measure::Kind::Distance, 1, 2)});
    RecordsWindow window(
        host.scaleSource(), [&analysis]() -> const Analysis& { return analysis; },
        [&analysis](const Analysis& changed) { analysis = changed; });
    const boost::posix_time::ptime start = time_from_string("2024-03-01 10:00:00");
    RecordsCsv::Series current;
    for (int k = 0; k < 12; ++k)
        current.push_back(
            Record({{1, Point2D(10 + k, 20 + 2 * k), false}, {2, Point2D(10 + k, 50), false}},
                   start + boost::posix_time::milliseconds(40 * k)));
    window.setRecords({}, current);
    RecordsTable& table = window.getTable();
    ASSERT_EQ(table.columnCount(), 11);
    EXPECT_STREQ(table.columnHeading(3), "P1 x [px]");
    EXPECT_STREQ(table.columnHeading(9), "P1-P2 distance [px]");
    EXPECT_EQ(table.cell(1, 9), "28");
    // At the start: the first point's x and y against time.
    RecordsPlot& plot = window.getPlot();
    EXPECT_EQ(plot.layout().getTimeTitle(), "time [s]");
    EXPECT_EQ(plot.layout().getPositionTitle(), "position [px]");
    ASSERT_EQ(plot.layout().getLines().size(), 2u);

    // y against x: a straight line of slope 2, in pixels, then in length units.
    window.setAxes("P1 x [px]", {"P1 y [px]"});
    EXPECT_EQ(window.getHorizontalChoice().value(), 1);
    PlotLayout layout = plot.layout();
    EXPECT_EQ(layout.getTimeTitle(), "P1 x [px]");
    EXPECT_EQ(layout.getPositionTitle(), "position [px]");
    ASSERT_EQ(layout.getLines().size(), 1u);
    const PlotLayout::Line& line = layout.getLines()[0];
    EXPECT_NEAR(line.points.front().x, layout.column(10), 1e-9);
    EXPECT_NEAR(line.points.front().y, layout.row(20), 1e-9);
    EXPECT_NEAR(line.points.back().x, layout.column(21), 1e-9);
    EXPECT_NEAR(line.points.back().y, layout.row(42), 1e-9);
    window.setUnits(RecordsWindow::Units::lengthUnits);
    EXPECT_EQ(plot.layout().getTimeTitle(), "P1 x [length unit]");
    EXPECT_EQ(plot.layout().getPositionTitle(), "position [length unit]");
    window.setUnits(RecordsWindow::Units::pixels);

    // A measure against time keeps its own unit whatever the positions' unit.
    window.setAxes("time [s]", {"P1-P2 distance [length unit]"});
    window.setUnits(RecordsWindow::Units::lengthUnits);
    layout = plot.layout();
    EXPECT_EQ(layout.getTimeTitle(), "time [s]");
    EXPECT_EQ(layout.getPositionTitle(), "P1-P2 distance [length unit]");
    ASSERT_EQ(layout.getLegend().size(), 1u);
    EXPECT_EQ(layout.getLegend()[0].label, "P1-P2 distance [length unit]");
    EXPECT_NEAR(layout.getLines()[0].points.front().y, layout.row(30 * 0.075), 1e-9);
    EXPECT_THROW(window.setAxes("no such [px]", {}), std::invalid_argument);

    // Derivatives on: the Analysis is written, and the next Records come with their columns.
    window.setDerivatives(true, 5, 2);
    EXPECT_TRUE(analysis.areDerivativesEnabled());
    EXPECT_EQ(analysis.getWindow(), 5u);
    EXPECT_THROW(window.setDerivatives(true, 4, 2), std::invalid_argument);
    EXPECT_EQ(analysis.getWindow(), 5u);
    window.setRecords({}, current);
    EXPECT_EQ(table.columnCount(), 11 + 10 + 2);
    EXPECT_STREQ(table.columnHeading(11), "P1 vx [px/s]");
    EXPECT_EQ(table.cell(0, 11), "");
    EXPECT_EQ(table.cell(5, 11), "25");
    EXPECT_EQ(window.getDerivativesButton().value(), 1);
    EXPECT_EQ(window.getWindowInput().value(), 5);
    // The chosen measure is still shown.
    EXPECT_EQ(plot.layout().getPositionTitle(), "P1-P2 distance [length unit]");
}

// The Records window plots an angle between three points against time, in degrees, continuous
// where it passes 180 degrees.
TEST(RecordsWindowColumnsTest, ThePlotShowsAnAngleInDegrees) {
    TestHost host;
    Analysis analysis;
    analysis.setMeasures({Measure(Measure::Kind::Angle, 1, 2, 3)});
    RecordsWindow window(host.scaleSource(), [&analysis]() -> const Analysis& { return analysis; });
    const boost::posix_time::ptime start = time_from_string("2024-03-01 10:00:00");
    // P3 turns about P2 from 170 to 190 degrees from the leg to P1, counter-clockwise on screen.
    RecordsCsv::Series current;
    const double pi = 3.14159265358979323846;
    for (int k = 0; k <= 10; ++k) {
        const double turn = (170.0 + 2.0 * k) * pi / 180;
        current.push_back(
            Record({{1, Point2D(200, 100), false},
                    {2, Point2D(100, 100), false},
                    {3, Point2D(100 + 100 * std::cos(turn), 100 - 100 * std::sin(turn)), false}},
                   start + boost::posix_time::milliseconds(40 * k)));
    }
    window.setRecords({}, current);
    window.setAxes("time [s]", {"P1-P2-P3 angle [°]"});
    const PlotLayout layout = window.getPlot().layout();
    EXPECT_EQ(layout.getPositionTitle(), "P1-P2-P3 angle [°]");
    ASSERT_EQ(layout.getLines().size(), 1u);
    const PlotLayout::Line& line = layout.getLines()[0];
    ASSERT_EQ(line.points.size(), current.size());
    EXPECT_NEAR(line.points.front().y, layout.row(170), 1e-6);
    EXPECT_NEAR(line.points[5].y, layout.row(180), 1e-6);
    // Past 180 the angle goes on to 190, not to -170.
    EXPECT_NEAR(line.points.back().y, layout.row(190), 1e-6);
}

} // namespace
