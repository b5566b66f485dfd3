#pragma once

#include "process/RecordsCsv.h"

#include <FL/Fl_Table.H>

#include <string>
#include <vector>

// The Records as a table: series, record, time [s], x [px], y [px], distance [length unit],
// each cell the text the CSV export writes.
class RecordsTable : public Fl_Table {
public:
    static constexpr int shownColumns = 6;

    RecordsTable(int x, int y, int width, int height);

    // Takes the rows of RecordsCsv::rows and shows the newest at the bottom.
    void setRows(std::vector<RecordsCsv::Row> taken);
    // The text of a shown cell; the column counts the shown columns.
    std::string cell(int row, int column) const;
    static const char* heading(int column);

protected:
    void draw_cell(TableContext context, int row, int column, int x, int y, int width,
                   int height) override;

private:
    std::vector<RecordsCsv::Row> lines;
};
