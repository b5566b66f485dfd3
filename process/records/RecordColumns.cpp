#include "process/records/RecordColumns.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <locale>

namespace {

constexpr int significantDigits = 15;
constexpr int fixedDecimals = 4;

// Seconds with up to six decimals, the microseconds of the stamps; whole seconds without a
// fraction.
void writeSeconds(std::ostream& out, const RecordRow& row, const RecordColumns::Form& form) {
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
    out << form.decimalSeparator() << text;
}

// A position or a distance, with the form's decimal separator: four decimals without the
// trailing zeros ("454.3267", "12.5", "100"), or with all digits 15 significant ones, enough that
// a sub-pixel position reads back as it was computed.
void writeNumber(std::ostream& out, double value, const RecordColumns::Form& form) {
    // Room for the longest fixed text of a double (309 digits before the point).
    char text[400];
    char* end;
    if (form.allDigits) {
        end = std::to_chars(text, text + sizeof text, value, std::chars_format::general,
                            significantDigits)
                  .ptr;
    } else {
        end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, fixedDecimals)
                .ptr;
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.')
            --end;
        // A value that rounds to zero is written without its sign.
        if (end - text == 2 && text[0] == '-' && text[1] == '0') {
            text[0] = '0';
            end = text + 1;
        }
    }
    std::replace(text, end, '.', form.decimalSeparator());
    out.write(text, end - text);
}

} // namespace

const std::vector<RecordColumns::Column>& RecordColumns::all() {
    // The numbers of the series and the Record, the stamp as stored, the seconds since the
    // series' first Record to the microsecond ("0.04", "2", "1.52"), the point and the distance.
    // The time stamp stays out of the table: its time [s] says the same in a narrow column.
    static const std::vector<Column> columns{
        {"series", true,
         [](std::ostream& out, const RecordRow& row, const Form&) { out << row.series; }},
        {"record", true,
         [](std::ostream& out, const RecordRow& row, const Form&) { out << row.record; }},
        {"time stamp", false,
         [](std::ostream& out, const RecordRow& row, const Form&) { out << row.timeStamp; }},
        {"time [s]", true, writeSeconds},
        {"x [px]", true,
         [](std::ostream& out, const RecordRow& row, const Form& form) {
             writeNumber(out, row.x, form);
         }},
        {"y [px]", true,
         [](std::ostream& out, const RecordRow& row, const Form& form) {
             writeNumber(out, row.y, form);
         }},
        {"distance [length unit]", true,
         [](std::ostream& out, const RecordRow& row, const Form& form) {
             writeNumber(out, row.distance, form);
         }},
    };
    return columns;
}

void RecordColumns::prepare(std::ostream& out) {
    out.imbue(std::locale::classic());
    out.precision(significantDigits);
}

std::string RecordColumns::header(const Form& form) {
    std::string text;
    for (const Column& column : all()) {
        if (!text.empty())
            text += form.fieldSeparator();
        text += column.header;
    }
    return text;
}

void RecordColumns::writeLine(std::ostream& out, const RecordRow& row, const Form& form) {
    bool first = true;
    for (const Column& column : all()) {
        if (!first)
            out << form.fieldSeparator();
        first = false;
        column.write(out, row, form);
    }
}
