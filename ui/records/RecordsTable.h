#pragma once

#include "process/records/RecordRow.h"

#include <FL/Fl_Table.H>

#include <string>
#include <vector>

// The Records as a table: the CSV export's columns that RecordColumns marks as shown in the
// table, each cell the text the export writes, formatted from its row when it is drawn. Rows are
// selected with the mouse (Ctrl+A selects all); Ctrl+C copies the selected rows to the clipboard
// as tab-separated text, for a spreadsheet.
class RecordsTable : public Fl_Table {
public:
    RecordsTable(int x, int y, int width, int height);

    // Takes the rows of RecordsCsv::rows and shows the newest at the bottom.
    void setRows(std::vector<RecordRow> taken);
    // Appends rows and shows the newest at the bottom.
    void addRows(std::vector<RecordRow> more);
    // The text of a shown cell; the column counts the shown columns.
    std::string cell(int row, int column) const;
    static const char* heading(int column);
    // How many of the CSV's columns the table shows.
    static int shownColumns();
    // The selected rows as Ctrl+C copies them: a line of the shown columns' headings, then a line
    // per row of their texts, the fields separated by tabs and each line ended by a newline;
    // empty without a selection.
    std::string selectedLines();
    int handle(int event) override;

protected:
    void draw_cell(TableContext context, int row, int column, int x, int y, int width,
                   int height) override;

private:
    std::vector<RecordRow> lines;
};
