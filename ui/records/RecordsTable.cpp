/*
 * Shows Records in an Fl_Table and copies selected rows as text. A table column is an index into
 * shown, which in turn gives the index into the full list of columns, so these two must change
 * together. The table's row count must likewise follow the number of lines, which the methods
 * changing the rows see to before they scroll to the last row and redraw. Text is made only when a
 * cell is drawn or rows are copied, both through the same column writers.
 */
#include "ui/records/RecordsTable.h"

#include "process/records/RecordColumns.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <utility>

namespace {

// The indices of the columns the table shows, in their order.
std::vector<std::size_t> shownOf(const RecordColumns& columns) {
    std::vector<std::size_t> chosen;
    for (std::size_t k = 0; k < columns.getColumns().size(); ++k)
        if (columns.getColumns()[k].shownInTable)
            chosen.push_back(k);
    return chosen;
}

} // namespace

// The list shown is computed from columns, so columns must be declared before it in the class.
RecordsTable::RecordsTable(int x, int y, int width, int height)
    : Fl_Table(x, y, width, height), shown(shownOf(columns)) {
    cols(columnCount());
    col_header(1);
    col_resize(1);
    col_width_all((width - 20) / columnCount());
    row_height_all(20);
    // Closes the group that the base constructor opened, so that widgets created later do not
    // become children of the table.
    end();
}

void RecordsTable::showColumns(const RecordColumns& chosen) {
    // Returning early for the same columns also keeps widths the user has dragged.
    if (chosen == columns)
        return;
    columns = chosen;
    shown = shownOf(columns);
    // For example, 12 columns in a table 660 wide get 640 / 8 = 80 pixels each, 960 in all, and
    // scroll. At a width of 300 the 35 pixels computed are raised to 60.
    cols(columnCount());
    // The columns keep the width they start with, so that many columns scroll rather than
    // shrink out of sight.
    col_width_all(std::max(60, (w() - 20) / std::min(columnCount(), 8)));
}

void RecordsTable::setRows(const RecordColumns& chosen, std::vector<RecordRow> taken) {
    // The columns are set first, so that the new rows are taken in with the columns they belong
    // to.
    showColumns(chosen);
    setRows(std::move(taken));
}

std::size_t
RecordsTable::changeRows(const std::function<std::size_t(std::vector<RecordRow>&)>& change) {
    const std::size_t changed = change(lines);
    // Adds nothing, but brings the row count in line with whatever change did to lines, scrolls to
    // the end and redraws.
    addRows({});
    return changed;
}

void RecordsTable::setRows(std::vector<RecordRow> taken) {
    lines = std::move(taken);
    rows(static_cast<int>(lines.size()));
    // Without rows the last index would be -1, so there is no scrolling then.
    if (!lines.empty())
        row_position(static_cast<int>(lines.size()) - 1);
    redraw();
}

void RecordsTable::addRows(std::vector<RecordRow> more) {
    lines.insert(lines.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
    rows(static_cast<int>(lines.size()));
    if (!lines.empty())
        row_position(static_cast<int>(lines.size()) - 1);
    redraw();
}

std::string RecordsTable::cell(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(lines.size()) || column < 0 || column >= columnCount())
        return std::string();
    // Only the cells drawn are formatted, so that taking many Records costs no formatting.
    std::ostringstream text;
    RecordColumns::prepare(text);
    columns.getColumns()[shown[column]].write(text, lines[row], RecordColumns::Form());
    return text.str();
}

const char* RecordsTable::columnHeading(int column) const {
    return column >= 0 && column < columnCount() ? columns.getColumns()[shown[column]].header : "";
}

// Headings of a default RecordColumns, whatever columns a table shows at present; columnHeading
// gives those. The lists are built once, at the first call.
const char* RecordsTable::heading(int column) {
    static const RecordColumns plain;
    static const std::vector<std::size_t> chosen = shownOf(plain);
    return column >= 0 && column < shownColumns() ? plain.getColumns()[chosen[column]].header : "";
}

int RecordsTable::shownColumns() {
    static const int count = static_cast<int>(shownOf(RecordColumns()).size());
    return count;
}

std::string RecordsTable::selectedLines() {
    int top = 0, left = 0, bottom = 0, right = 0;
    get_selection(top, left, bottom, right);
    // A negative top means that nothing is selected. Otherwise whole rows are copied: left and
    // right are not used.
    if (top < 0)
        return std::string();
    // Tabs between the fields, as spreadsheets take pasted text, with the headings first so
    // that the pasted columns are named; the texts hold no tab.
    std::ostringstream text;
    RecordColumns::prepare(text);
    for (int column = 0; column < columnCount(); ++column)
        text << (column ? "\t" : "") << columnHeading(column);
    text << '\n';
    // The selection may reach past the last line after rows were removed, so the end is checked
    // against lines too.
    for (int row = top; row <= bottom && row < static_cast<int>(lines.size()); ++row) {
        for (int column = 0; column < columnCount(); ++column) {
            if (column)
                text << '\t';
            columns.getColumns()[shown[column]].write(text, lines[row], RecordColumns::Form());
        }
        text << '\n';
    }
    return text.str();
}

int RecordsTable::handle(int event) {
    switch (event) {
    case FL_PUSH:
        // A click in the table gives it the keys, for Ctrl+A and Ctrl+C.
        take_focus();
        // Breaks rather than returns, so that Fl_Table still gets the click and makes its
        // selection.
        break;
    case FL_FOCUS:
    case FL_UNFOCUS:
        // FLTK gives the keyboard focus only to a widget that answers 1 here.
        return 1;
    case FL_KEYBOARD:
        if (Fl::event_state(FL_CTRL) && Fl::event_key() == 'a') {
            if (!lines.empty())
                set_selection(0, 0, static_cast<int>(lines.size()) - 1, columnCount() - 1);
            redraw();
            return 1;
        }
        if (Fl::event_state(FL_CTRL) && Fl::event_key() == 'c') {
            const std::string text = selectedLines();
            // With nothing selected the clipboard keeps its content. The last argument, 1, picks
            // the clipboard rather than the selection buffer.
            if (!text.empty())
                Fl::copy(text.c_str(), static_cast<int>(text.size()), 1);
            return 1;
        }
        break;
    default:
        break;
    }
    return Fl_Table::handle(event);
}

void RecordsTable::draw_cell(TableContext context, int row, int column, int x, int y, int width,
                             int height) {
    switch (context) {
    // Fl_Table sends this once before the cells of a drawing, so the font set here holds for
    // headings and cells.
    case CONTEXT_STARTPAGE:
        fl_font(FL_HELVETICA, 12);
        return;
    case CONTEXT_COL_HEADER:
        fl_push_clip(x, y, width, height);
        fl_draw_box(FL_THIN_UP_BOX, x, y, width, height, FL_BACKGROUND_COLOR);
        fl_color(FL_BLACK);
        fl_draw(columnHeading(column), x + 2, y, width - 4, height, FL_ALIGN_CENTER);
        fl_pop_clip();
        return;
    case CONTEXT_CELL:
        // Clipping keeps a text longer than its column out of the neighbouring cells.
        fl_push_clip(x, y, width, height);
        fl_color(is_selected(row, column) ? FL_SELECTION_COLOR : FL_WHITE);
        fl_rectf(x, y, width, height);
        fl_color(is_selected(row, column) ? FL_WHITE : FL_BLACK);
        fl_draw(cell(row, column).c_str(), x + 2, y, width - 6, height, FL_ALIGN_RIGHT);
        fl_color(FL_LIGHT2);
        fl_rect(x, y, width, height);
        fl_pop_clip();
        return;
    default:
        return;
    }
}
