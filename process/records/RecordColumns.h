#pragma once

#include "process/records/RecordRow.h"

#include <ostream>
#include <string>
#include <vector>

// The columns of the Records' CSV, in the file's order, each with its header and how its text is
// written from a RecordRow. The CSV export and the Records window's table both walk this one
// list, so that the table shows the file's texts and a new column reaches both.
class RecordColumns {
public:
    // How the texts are written.
    struct Form {
        // ';' between the fields and ',' as the decimal separator, as spreadsheets set up for a
        // language that writes decimal commas read them; otherwise ',' and '.'. The time stamp
        // is written as stored either way.
        bool decimalComma;
        // Positions and distances with 15 significant digits, as computed; otherwise with four
        // decimals, a ten-thousandth of a pixel, well below what the tracking can tell.
        bool allDigits;

        // Spelt out rather than members' initializers, so that Form() can be a default argument
        // of the functions below.
        Form() : decimalComma(false), allDigits(false) {}

        char fieldSeparator() const { return decimalComma ? ';' : ','; }
        char decimalSeparator() const { return decimalComma ? ',' : '.'; }
    };

    struct Column {
        // The column's header in the CSV's first line, and the table's heading.
        const char* header;
        // Whether the Records window's table shows the column.
        bool shownInTable;
        // Writes the column's text of a row in the form to a stream set up by prepare().
        void (*write)(std::ostream& out, const RecordRow& row, const Form& form);
    };

    static const std::vector<Column>& all();
    // Sets a stream up for the texts: the classic locale, so that numbers carry "." as the
    // decimal separator and no digit grouping whatever the user's locale.
    static void prepare(std::ostream& out);
    // The CSV's header line: the headers separated by the form's field separator, without a
    // newline.
    static std::string header(const Form& form = Form());
    // Writes the row's texts in the form, separated by its field separator, without a newline,
    // to a prepared stream.
    static void writeLine(std::ostream& out, const RecordRow& row, const Form& form = Form());
};
