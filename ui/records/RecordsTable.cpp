#include "ui/records/RecordsTable.h"

#include "process/records/RecordColumns.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <iterator>
#include <sstream>
#include <utility>

namespace {

// The columns of RecordColumns::all() the table shows, in their order.
const std::vector<const RecordColumns::Column*>& shown() {
    static const std::vector<const RecordColumns::Column*> columns = [] {
        std::vector<const RecordColumns::Column*> chosen;
        for (const RecordColumns::Column& column : RecordColumns::all())
            if (column.shownInTable)
                chosen.push_back(&column);
        return chosen;
    }();
    return columns;
}

} // namespace

RecordsTable::RecordsTable(int x, int y, int width, int height) : Fl_Table(x, y, width, height) {
    cols(shownColumns());
    col_header(1);
    col_resize(1);
    col_width_all((width - 20) / shownColumns());
    row_height_all(20);
    end();
}

void RecordsTable::setRows(std::vector<RecordRow> taken) {
    lines = std::move(taken);
    rows(static_cast<int>(lines.size()));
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
    if (row < 0 || row >= static_cast<int>(lines.size()) || column < 0 || column >= shownColumns())
        return std::string();
    // Only the cells drawn are formatted, so that taking many Records costs no formatting.
    std::ostringstream text;
    RecordColumns::prepare(text);
    shown()[column]->write(text, lines[row], RecordColumns::Form());
    return text.str();
}

int RecordsTable::shownColumns() {
    return static_cast<int>(shown().size());
}

std::string RecordsTable::selectedLines() {
    int top = 0, left = 0, bottom = 0, right = 0;
    get_selection(top, left, bottom, right);
    if (top < 0)
        return std::string();
    // Tabs between the fields, as spreadsheets take pasted text, with the headings first so
    // that the pasted columns are named; the texts hold no tab.
    std::ostringstream text;
    RecordColumns::prepare(text);
    for (int column = 0; column < shownColumns(); ++column)
        text << (column ? "\t" : "") << heading(column);
    text << '\n';
    for (int row = top; row <= bottom && row < static_cast<int>(lines.size()); ++row) {
        for (int column = 0; column < shownColumns(); ++column) {
            if (column)
                text << '\t';
            shown()[column]->write(text, lines[row], RecordColumns::Form());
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
        break;
    case FL_FOCUS:
    case FL_UNFOCUS:
        return 1;
    case FL_KEYBOARD:
        if (Fl::event_state(FL_CTRL) && Fl::event_key() == 'a') {
            if (!lines.empty())
                set_selection(0, 0, static_cast<int>(lines.size()) - 1, shownColumns() - 1);
            redraw();
            return 1;
        }
        if (Fl::event_state(FL_CTRL) && Fl::event_key() == 'c') {
            const std::string text = selectedLines();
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

const char* RecordsTable::heading(int column) {
    return column >= 0 && column < shownColumns() ? shown()[column]->header : "";
}

void RecordsTable::draw_cell(TableContext context, int row, int column, int x, int y, int width,
                             int height) {
    switch (context) {
    case CONTEXT_STARTPAGE:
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
