#include <gtest/gtest.h>

#include "PythonCsv.h"
#include "TestHost.h"
#include "process/records/RecordColumns.h"
#include "process/records/RecordsCsv.h"
#include "ui/records/RecordsTable.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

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
// round to zero or have more digits before the point than 15, cut to four decimals or negative,
// and Record numbers of two digits.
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
    EXPECT_EQ(table.cell(0, 4), "0");
    EXPECT_EQ(table.cell(1, 2), "-0.5");
    EXPECT_EQ(table.cell(2, 2), "0.000001");
    EXPECT_EQ(table.cell(2, 4), "1000000000000000000000");
    EXPECT_EQ(table.cell(1, 4), "0.6667");
    EXPECT_EQ(table.cell(14, 1), "12");
}

// What a paste receives: the clipboard's text.
class PasteReceiver : public Fl_Widget {
public:
    PasteReceiver() : Fl_Widget(0, 0, 1, 1) {}
    int handle(int event) override {
        if (event != FL_PASTE)
            return 0;
        text.assign(Fl::event_text(), Fl::event_length());
        return 1;
    }
    void draw() override {}
    std::string text;
};

// Ctrl+C in the table, as a key pressed in it.
void pressCtrlC(RecordsTable& table) {
    Fl::e_keysym = 'c';
    Fl::e_state = FL_CTRL;
    table.handle(FL_KEYBOARD);
    Fl::e_state = 0;
}

// The table's columns of the CSV's lines, as Python's csv module reads them.
std::vector<std::vector<std::string>> shownFields(const std::vector<std::string>& header,
                                                  const std::vector<std::vector<std::string>>& rows,
                                                  std::size_t from, std::size_t to) {
    const std::vector<RecordColumns::Column>& columns = RecordColumns::all();
    std::vector<std::vector<std::string>> result(1);
    for (std::size_t column = 0; column < columns.size(); ++column)
        if (columns[column].shownInTable)
            result[0].push_back(header[column]);
    for (std::size_t row = from; row <= to; ++row) {
        result.emplace_back();
        for (std::size_t column = 0; column < columns.size(); ++column)
            if (columns[column].shownInTable)
                result.back().push_back(rows[row][column]);
    }
    return result;
}

// Ctrl+C puts the selected rows on the clipboard as tab-separated text with the headings first,
// whether the rows were taken at once or added in parts: Python's csv module, told the
// delimiter is a tab, reads back the table's columns of the CSV's lines, field for field.
TEST_F(RecordsTableTest, CtrlCCopiesTheSelectedRowsTabSeparatedWithTheHeadings) {
    const std::vector<RecordRow> rows = RecordsCsv::rows(finished, current, host.scale);
    Fl_Window window(600, 300);
    window.add(table);
    PasteReceiver receiver;
    window.add(receiver);
    window.show();
    table.setRows({rows.begin(), rows.begin() + 4});
    table.addRows({rows.begin() + 4, rows.end()});
    ASSERT_EQ(table.rows(), 15);

    struct Case {
        int top, left, bottom, right;
    };
    for (const Case& selection :
         {Case{0, 0, 14, RecordsTable::shownColumns() - 1}, Case{2, 1, 3, 1}}) {
        table.set_selection(selection.top, selection.left, selection.bottom, selection.right);
        receiver.text.clear();
        pressCtrlC(table);
        Fl::paste(receiver, 1);
        EXPECT_EQ(receiver.text, table.selectedLines());
        const std::vector<std::vector<std::string>> expected =
            shownFields(header, fields, selection.top, selection.bottom);
        EXPECT_EQ(readWithPythonCsv(receiver.text, '\t'), expected) << receiver.text;
        // The first line names the columns, the others hold no comma between fields.
        EXPECT_EQ(receiver.text.substr(0, receiver.text.find('\n')),
                  "series\trecord\ttime [s]\tx [px]\ty [px]\tdistance [length unit]");
    }
    window.remove(table);
}

TEST_F(RecordsTableTest, WithoutASelectionNothingIsCopied) {
    table.setRows(RecordsCsv::rows(finished, current, host.scale));
    EXPECT_EQ(table.selectedLines(), "");
}

} // namespace
