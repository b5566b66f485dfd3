#pragma once

#include "process/records/RecordColumns.h"
#include "process/records/RecordRow.h"

#include <FL/Fl_Table.H>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The Records as a table: the CSV export's columns (those given, P1's alone at the start) that
// RecordColumns marks as shown in the table, each cell the text the export writes, formatted from
// its row when it is drawn. Rows are selected with the mouse (Ctrl+A selects all); Ctrl+C copies
// the selected rows to the clipboard as tab-separated text, for a spreadsheet.
class RecordsTable : public Fl_Table {
public:
    RecordsTable(int x, int y, int width, int height);

    // Takes the rows of RecordsCsv::rows and shows the newest at the bottom.
    void setRows(std::vector<RecordRow> taken);
    // Takes the columns and the rows made in them.
    void setRows(const RecordColumns& columns, std::vector<RecordRow> taken);
    // Appends rows and shows the newest at the bottom.
    void addRows(std::vector<RecordRow> more);
    // Lets change add and change rows in place (RecordsCsv::addRows), shows the newest at the
    // bottom and returns what change returns.
    std::size_t changeRows(const std::function<std::size_t(std::vector<RecordRow>&)>& change);
    const std::vector<RecordRow>& getRows() const { return lines; }
    const RecordColumns& getColumns() const { return columns; }
    // The text of a shown cell; the column counts the shown columns.
    std::string cell(int row, int column) const;
    // The heading of a shown column of the table's columns; empty past the last.
    const char* columnHeading(int column) const;
    // How many of the table's columns it shows.
    int columnCount() const { return static_cast<int>(shown.size()); }
    // The same of P1's columns alone without an analysis (RecordColumns::all()).
    static const char* heading(int column);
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
    void showColumns(const RecordColumns& chosen);

    RecordColumns columns;
    // The indices in columns of those shown.
    std::vector<std::size_t> shown;
    std::vector<RecordRow> lines;
};
