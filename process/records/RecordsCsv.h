#pragma once

#include "process/records/Record.h"
#include "process/records/RecordColumns.h"
#include "process/records/RecordRow.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

class LengthScale;

// Recorded series as comma-separated values, for spreadsheets and scripts: one header line with
// the units, then one line per Record, in the columns of RecordColumns (RecordRow says what each
// holds). Distances are in the length unit of the scale given (LengthScale::scaleToWCS). Numbers
// use the form's decimal separator whatever the locale: "." between fields separated by commas,
// or "," between fields separated by semicolons. The series are the finished ones, then the
// one in progress when it holds two or more Records: the Records a project saved now would hold.
class RecordsCsv {
public:
    using Series = std::vector<Record>;

    // The rows of the lines write() writes after the header, one per Record, so that a table
    // shows the same numbers as the file. The scale's errors pass through.
    static std::vector<RecordRow> rows(const std::vector<Series>& finished, const Series& current,
                                       const LengthScale& scale);
    // Appends to rows the rows of series numbered number, from its Record from (counted from 0)
    // on, with times and distances from the series' first Record, as rows() gives them, so
    // that the new Records of a growing series can be added alone. The scale's errors pass
    // through and leave rows as they were.
    static void addRows(std::vector<RecordRow>& rows, unsigned number, const Series& series,
                        std::size_t from, const LengthScale& scale);

    // Writes the header and the Records to out in the form. The scale's errors (an invalid
    // scale) pass through; out's locale and format are left as they were.
    static void write(std::ostream& out, const std::vector<Series>& finished, const Series& current,
                      const LengthScale& scale,
                      const RecordColumns::Form& form = RecordColumns::Form());
    // Writes the file fileName safely (SafeFile): a failed export leaves the previous file as it
    // was. std::runtime_error "RecordsCsv::save - Cannot write the file \"<name>\": <reason>"
    // when it cannot be written completely.
    static void save(const std::string& fileName, const std::vector<Series>& finished,
                     const Series& current, const LengthScale& scale,
                     const RecordColumns::Form& form = RecordColumns::Form());
    // The name with ".csv" appended, unless it ends in ".csv" already (in any letter case).
    static std::string withExtension(const std::string& fileName);
};
