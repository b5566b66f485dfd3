// GoogleTest and the imaging library come before the toolkit's headers: the X11 macros they
// bring (None, Bool) clash with them.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "FltkWait.h"
#include "TempDirectory.h"
#include "TestHost.h"
#include "process/RecordsCsv.h"
#include "ui/RecordsPlot.h"
#include "ui/RecordsTable.h"
#include "ui/RecordsWindow.h"

#include <FL/Fl_Button.H>

#include <boost/date_time/posix_time/posix_time.hpp>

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
    RecordsWindow window;
};

// The table shows the numbers of the CSV export, all but the time stamp, and the plot the same
// times and positions.
TEST_F(RecordsWindowTest, TheTableAndThePlotShowTheNumbersOfTheCsv) {
    std::ostringstream csv;
    RecordsCsv::write(csv, finished, current);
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
    host.m = 0;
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

} // namespace
