#pragma once

#include "process/RecordsCsv.h"

#include <FL/Fl_Table.H>

#include <string>
#include <vector>

// The Records as a table: series, record, time [s], x [px], y [px], distance [length unit],
// each cell the text the CSV export writes. Rows are selected with the mouse (Ctrl+A selects
// all); Ctrl+C copies the selected rows to the clipboard as the CSV export's lines, for a
// spreadsheet.
class RecordsTable : public Fl_Table {
public:
    static constexpr int shownColumns = 6;

    RecordsTable(int x, int y, int width, int height);

    // Takes the rows of RecordsCsv::rows and shows the newest at the bottom.
    void setRows(std::vector<RecordsCsv::Row> taken);
    // Appends rows and shows the newest at the bottom.
    void addRows(std::vector<RecordsCsv::Row> more);
    // The text of a shown cell; the column counts the shown columns.
    std::string cell(int row, int column) const;
    static const char* heading(int column);
    // The CSV lines of the selected rows, each ended by a newline; empty without a selection.
    std::string selectedLines();
    int handle(int event) override;

protected:
    void draw_cell(TableContext context, int row, int column, int x, int y, int width,
                   int height) override;

private:
    std::vector<RecordsCsv::Row> lines;
};
