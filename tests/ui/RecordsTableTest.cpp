#include <gtest/gtest.h>

#include "TestHost.h"
#include "process/records/RecordColumns.h"
#include "process/records/RecordsCsv.h"
#include "ui/records/RecordsTable.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ','))
        fields.push_back(field);
    return fields;
}

// Series whose texts take every form the columns write: fractions of seconds down to the
// microsecond, a Record stamped before its series' first (negative seconds), coordinates that
// print with an exponent, with 15 digits cut off, or negative, and Record numbers of two digits.
class RecordsTableTest : public testing::Test {
protected:
    RecordsTableTest() {
        finished.push_back({at("2005-08-16 11:23:07", 0.1 + 0.2, 1e-7),
                            at("2005-08-16 11:23:06.5", -16.25, 2.0 / 3.0),
                            at("2005-08-16 11:23:07.000001", 123456789.123, 1e21)});
        for (int k = 0; k < 12; ++k)
            current.push_back(at("2005-08-17 08:00:0" + std::to_string(k % 10) + ".04",
                                 320 + k / 7.0, 240 - k * 0.1));
        std::ostringstream csv;
        RecordsCsv::write(csv, finished, current, host.scale);
        std::istringstream lines(csv.str());
        std::string line;
        std::getline(lines, line);
        header = split(line);
        while (std::getline(lines, line)) {
            csvLines.push_back(line + "\n");
            fields.push_back(split(line));
        }
    }

    Record at(const std::string& time, double x, double y) {
        now = time_from_string(time);
        return Record(Point2D(x, y));
    }

    ptime now;
    Record::ClockOverride clock{[this] { return now; }};
    TestHost host;
    std::vector<RecordsCsv::Series> finished;
    RecordsCsv::Series current;
    std::vector<std::string> header;
    std::vector<std::string> csvLines;
    std::vector<std::vector<std::string>> fields;
    RecordsTable table{0, 0, 600, 300};
};

// Column by column, the table's heading and cells are the CSV's header and fields of the same
// rows, for the columns the table shows, and in their order.
TEST_F(RecordsTableTest, EveryShownColumnHoldsTheCsvsTexts) {
    table.setRows(RecordsCsv::rows(finished, current, host.scale));
    const std::vector<RecordColumns::Column>& columns = RecordColumns::all();
    ASSERT_EQ(header.size(), columns.size());
    ASSERT_EQ(fields.size(), 15u);
    ASSERT_EQ(table.rows(), 15);
    int shown = 0;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        EXPECT_EQ(header[column], columns[column].header);
        if (!columns[column].shownInTable)
            continue;
        EXPECT_STREQ(RecordsTable::heading(shown), columns[column].header);
        for (std::size_t row = 0; row < fields.size(); ++row) {
            ASSERT_EQ(fields[row].size(), columns.size()) << csvLines[row];
            EXPECT_EQ(table.cell(static_cast<int>(row), shown), fields[row][column])
                << "column " << columns[column].header << ", " << csvLines[row];
        }
        ++shown;
    }
    EXPECT_EQ(shown, RecordsTable::shownColumns());
    EXPECT_EQ(table.cols(), shown);
    EXPECT_STREQ(RecordsTable::heading(shown), "");
    EXPECT_EQ(table.cell(0, shown), "");
    EXPECT_EQ(table.cell(15, 0), "");
    // The texts the table shows of the hard cases.
    EXPECT_EQ(table.cell(0, 3), "0.3");
    EXPECT_EQ(table.cell(0, 4), "1e-07");
    EXPECT_EQ(table.cell(1, 2), "-0.5");
    EXPECT_EQ(table.cell(2, 2), "0.000001");
    EXPECT_EQ(table.cell(2, 4), "1e+21");
    EXPECT_EQ(table.cell(14, 1), "12");
}

// Rows taken at once or added in parts are copied as the CSV's own lines.
TEST_F(RecordsTableTest, SelectedRowsAreTheCsvLinesHoweverTheyCame) {
    const std::vector<RecordRow> rows = RecordsCsv::rows(finished, current, host.scale);
    table.setRows({rows.begin(), rows.begin() + 4});
    table.addRows({rows.begin() + 4, rows.end()});
    ASSERT_EQ(table.rows(), 15);
    table.set_selection(0, 0, 14, RecordsTable::shownColumns() - 1);
    std::string all;
    for (const std::string& line : csvLines)
        all += line;
    EXPECT_EQ(table.selectedLines(), all);
    table.set_selection(2, 1, 3, 1);
    EXPECT_EQ(table.selectedLines(), csvLines[2] + csvLines[3]);
}

} // namespace
