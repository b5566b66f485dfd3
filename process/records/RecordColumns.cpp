#include "process/records/RecordColumns.h"

#include <cstdio>
#include <locale>

namespace {

constexpr int significantDigits = 15;

// Seconds with up to six decimals, the microseconds of the stamps; whole seconds without a
// fraction.
void writeSeconds(std::ostream& out, const RecordRow& row) {
    long long micro = row.microseconds;
    if (micro < 0) {
        out << '-';
        micro = -micro;
    }
    out << micro / 1000000;
    long long fraction = micro % 1000000;
    if (fraction == 0)
        return;
    int digits = 6;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%0*lld", digits, fraction);
    out << '.' << text;
}

} // namespace

const std::vector<RecordColumns::Column>& RecordColumns::all() {
    // The numbers of the series and the Record, the stamp as stored, the seconds since the
    // series' first Record to the microsecond ("0.04", "2", "1.52"), the point and the distance.
    // The time stamp stays out of the table: its time [s] says the same in a narrow column.
    static const std::vector<Column> columns{
        {"series", true, [](std::ostream& out, const RecordRow& row) { out << row.series; }},
        {"record", true, [](std::ostream& out, const RecordRow& row) { out << row.record; }},
        {"time stamp", false,
         [](std::ostream& out, const RecordRow& row) { out << row.timeStamp; }},
        {"time [s]", true, writeSeconds},
        {"x [px]", true, [](std::ostream& out, const RecordRow& row) { out << row.x; }},
        {"y [px]", true, [](std::ostream& out, const RecordRow& row) { out << row.y; }},
        {"distance [length unit]", true,
         [](std::ostream& out, const RecordRow& row) { out << row.distance; }},
    };
    return columns;
}

void RecordColumns::prepare(std::ostream& out) {
    out.imbue(std::locale::classic());
    out.precision(significantDigits);
}

std::string RecordColumns::header() {
    std::string text;
    for (const Column& column : all())
        text += (text.empty() ? "" : ",") + std::string(column.header);
    return text;
}

void RecordColumns::writeLine(std::ostream& out, const RecordRow& row) {
    bool first = true;
    for (const Column& column : all()) {
        if (!first)
            out << ',';
        first = false;
        column.write(out, row);
    }
}
