#pragma once

#include "process/Record.h"

#include <ostream>
#include <string>
#include <vector>

class LengthScale;

// Recorded series as comma-separated values, for spreadsheets and scripts. One header line
// with the units, then one line per Record:
//   series,record,time stamp,time [s],x [px],y [px],distance [length unit]
// series and record are numbered from 1; the time stamp is the text as stored, the time the
// seconds since the series' first Record (to the microsecond: "0.04", "2", "1.52"), x and y the
// point, and the distance that from the series' first Record in the scale's length unit
// (LengthScale::scaleToWCS of the scale given). Numbers use "." as the decimal separator whatever
// the locale. The series are the finished ones, then the one in progress when it holds two or more
// Records: the Records a project saved now would hold.
class RecordsCsv {
public:
    using Series = std::vector<Record>;
    // The texts of one line, as written: series, record, time stamp, time [s], x [px], y [px],
    // distance [length unit].
    using Row = std::vector<std::string>;
    static constexpr int columns = 7;

    // The lines write() writes after the header, one per Record, so that a table shows the same
    // numbers as the file. The scale's errors pass through.
    static std::vector<Row> rows(const std::vector<Series>& finished, const Series& current,
                                 const LengthScale& scale);

    // Writes the header and the Records to out. The scale's errors (an invalid scale) pass
    // through; out's locale and format are left as they were.
    static void write(std::ostream& out, const std::vector<Series>& finished, const Series& current,
                      const LengthScale& scale);
    // Writes the file fileName safely (SafeFile): a failed export leaves the previous file as it
    // was. std::runtime_error "RecordsCsv::save - Cannot write the file \"<name>\": <reason>"
    // when it cannot be written completely.
    static void save(const std::string& fileName, const std::vector<Series>& finished,
                     const Series& current, const LengthScale& scale);
    // The name with ".csv" appended, unless it ends in ".csv" already (in any letter case).
    static std::string withExtension(const std::string& fileName);
};
