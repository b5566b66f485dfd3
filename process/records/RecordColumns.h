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
    struct Column {
        // The column's header in the CSV's first line, and the table's heading.
        const char* header;
        // Whether the Records window's table shows the column.
        bool shownInTable;
        // Writes the column's text of a row to a stream set up by prepare().
        void (*write)(std::ostream& out, const RecordRow& row);
    };

    static const std::vector<Column>& all();
    // Sets a stream up for the texts: the classic locale, so that numbers carry "." as the
    // decimal separator and no digit grouping whatever the user's locale, and 15 significant
    // digits, enough that a sub-pixel position reads back as it was computed and few enough
    // that positions given in tenths stay short.
    static void prepare(std::ostream& out);
    // The CSV's header line: the headers separated by commas, without a newline.
    static std::string header();
    // Writes the row's texts, separated by commas, without a newline, to a prepared stream.
    static void writeLine(std::ostream& out, const RecordRow& row);
};
