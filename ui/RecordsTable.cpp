/*
 * Shows CSV rows in a table that draws its cells on request. setRows stores the rows and tells the
 * toolkit their number; the toolkit then calls draw_cell for what is visible, which fetches the
 * text through cell().
 */
#include "ui/RecordsTable.h"

#include <FL/fl_draw.H>

#include <utility>

namespace {

// The CSV's columns shown: all but the time stamp.
constexpr int csvColumn[RecordsTable::shownColumns] = {0, 1, 3, 4, 5, 6};
// In the order of csvColumn: a heading and its field share an index.
const char* const headings[RecordsTable::shownColumns] = {
    "series", "record", "time [s]", "x [px]", "y [px]", "distance [length unit]"};

} // namespace

RecordsTable::RecordsTable(int x, int y, int width, int height) : Fl_Table(x, y, width, height) {
    cols(shownColumns);
    col_header(1);
    col_resize(1);
    // Whole pixels: a width of 640 gives (640 - 20) / 6 = 103 for each column.
    col_width_all((width - 20) / shownColumns);
    row_height_all(20);
    // The table is a group, and widgets created later would become its children without this.
    end();
}

void RecordsTable::setRows(std::vector<RecordsCsv::Row> taken) {
    lines = std::move(taken);
    // The row count must be set before scrolling, since the last row has to exist by then.
    rows(static_cast<int>(lines.size()));
    if (!lines.empty())
        row_position(static_cast<int>(lines.size()) - 1);
    redraw();
}

std::string RecordsTable::cell(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(lines.size()) || column < 0 || column >= shownColumns)
        return std::string();
    // Shown column 2 reads field 3, for example. The highest field read is 6, so a row needs at
    // least seven.
    return lines[row][csvColumn[column]];
}

const char* RecordsTable::heading(int column) {
    return column >= 0 && column < shownColumns ? headings[column] : "";
}

void RecordsTable::draw_cell(TableContext context, int row, int column, int x, int y, int width,
                             int height) {
    switch (context) {
    case CONTEXT_STARTPAGE:
        // Comes before the cells of a redraw, so the font set here serves them all.
        fl_font(FL_HELVETICA, 12);
        return;
    case CONTEXT_COL_HEADER:
        fl_push_clip(x, y, width, height);
        fl_draw_box(FL_THIN_UP_BOX, x, y, width, height, FL_BACKGROUND_COLOR);
        fl_color(FL_BLACK);
        fl_draw(heading(column), x + 2, y, width - 4, height, FL_ALIGN_CENTER);
        fl_pop_clip();
        return;
    case CONTEXT_CELL:
        fl_push_clip(x, y, width, height);
        fl_color(FL_WHITE);
        fl_rectf(x, y, width, height);
        fl_color(FL_BLACK);
        fl_draw(cell(row, column).c_str(), x + 2, y, width - 6, height, FL_ALIGN_RIGHT);
        fl_color(FL_LIGHT2);
        fl_rect(x, y, width, height);
        fl_pop_clip();
        return;
    default:
        return;
    }
}
