#include "process/records/RecordColumns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <utility>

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

void RecordColumns::Column::write(std::ostream& out, const RecordRow& row, const Form& form) const {
    switch (source) {
    case Source::series:
        out << row.series;
        return;
    case Source::record:
        out << row.record;
        return;
    case Source::timeStamp:
        out << row.timeStamp;
        return;
    case Source::seconds:
        writeSeconds(out, row, form);
        return;
    case Source::value:
        break;
    }
    if (value < row.values.size() && !std::isnan(row.values[value]))
        writeNumber(out, row.values[value], form);
}

RecordColumns::RecordColumns() : RecordColumns({}, Analysis()) {}

bool RecordColumns::hasWorld(const Calibration& calibration) {
    return calibration.getLens() || calibration.getPlane() ||
           !(calibration.frame() == WorldFrame());
}

RecordColumns::RecordColumns(std::vector<unsigned> numbers, const Analysis& analysis,
                             const Calibration& calibration)
    : points(std::move(numbers)), analysis(analysis), calibration(calibration),
      world(hasWorld(calibration)),
      unit(calibration.frame() == WorldFrame() ? "length unit" : calibration.frame().getUnit()),
      headers(std::make_shared<std::vector<std::string>>()) {
    if (points.empty())
        points.push_back(1);
    const std::vector<Measure>& measures = analysis.getMeasures();
    const bool derivatives = analysis.areDerivativesEnabled();
    // The columns of one point alone keep the names files of one point have always had.
    const bool plain = points.size() == 1 && points[0] == 1 && measures.empty() && !derivatives &&
                       !world && !analysis.areMatchesShown();
    const std::string inUnit = " [" + unit + "]";
    std::vector<bool> positions;
    const auto add = [&](std::string header, bool position = false) {
        headers->push_back(std::move(header));
        positions.push_back(position);
    };
    add("series");
    add("record");
    add("time stamp");
    add("time [s]");
    for (const unsigned number : points) {
        const std::string name = plain ? std::string() : "P" + std::to_string(number) + " ";
        add(name + "x [px]", true);
        add(name + "y [px]", true);
        if (world) {
            add(name + "x" + inUnit);
            add(name + "y" + inUnit);
        }
        add(name + "distance" + inUnit);
    }
    const Measure::StrainUnit strainUnit = analysis.getStrainUnit();
    static const std::string lengthUnit = " [length unit]";
    for (const Measure& measure : measures) {
        measureStarts.push_back(headers->size() - fixedColumns);
        for (std::string& header : measure.columnHeaders(strainUnit)) {
            // A length is in the world's unit when it is taken from world positions.
            if (world && header.size() > lengthUnit.size() &&
                header.compare(header.size() - lengthUnit.size(), lengthUnit.size(), lengthUnit) ==
                    0)
                header.replace(header.size() - lengthUnit.size(), lengthUnit.size(), inUnit);
            add(std::move(header));
        }
    }
    derivativesStart = headers->size() - fixedColumns;
    if (derivatives) {
        for (const unsigned number : points) {
            const std::string name = "P" + std::to_string(number) + " ";
            add(name + "vx [px/s]");
            add(name + "vy [px/s]");
            add(name + "speed [px/s]");
            add(name + "ax [px/s²]");
            add(name + "ay [px/s²]");
            if (world) {
                add(name + "vx [" + unit + "/s]");
                add(name + "vy [" + unit + "/s]");
                add(name + "speed [" + unit + "/s]");
                add(name + "ax [" + unit + "/s²]");
                add(name + "ay [" + unit + "/s²]");
            }
        }
        for (std::size_t index = 0; index < measures.size(); ++index) {
            const Measure& measure = measures[index];
            // The unit of the measure's value: the brackets of its last column.
            const std::size_t lastColumn =
                fixedColumns + measureStarts[index] + measure.columnHeaders(strainUnit).size() - 1;
            const std::string last = (*headers)[lastColumn];
            const std::size_t open = last.rfind('[');
            const std::string ownUnit = last.substr(open + 1, last.size() - open - 2);
            add(measure.name() + " d/dt [" + ownUnit + "/s]");
            add(measure.name() + " d²/dt² [" + ownUnit + "/s²]");
        }
    }
    matchesStart = headers->size() - fixedColumns;
    if (analysis.areMatchesShown())
        for (const unsigned number : points)
            add("P" + std::to_string(number) + " match");
    // Each point's uncertainty follows the scores, and its warp the uncertainties, so that the
    // columns of the ones before stay where they were.
    if (analysis.areMatchesShown())
        for (const unsigned number : points)
            add("P" + std::to_string(number) + " σ [px]");
    if (analysis.areMatchesShown())
        for (const unsigned number : points) {
            add("P" + std::to_string(number) + " rotation [°]");
            add("P" + std::to_string(number) + " scale");
        }
    // The headers are all made before any column points at one, so that none moves after.
    for (std::size_t k = 0; k < headers->size(); ++k) {
        const Source source = k == 0   ? Source::series
                              : k == 1 ? Source::record
                              : k == 2 ? Source::timeStamp
                              : k == 3 ? Source::seconds
                                       : Source::value;
        // The time stamp stays out of the table: its time [s] says the same in a narrow column.
        columns.push_back({(*headers)[k].c_str(), k != 2, source,
                           k >= fixedColumns ? k - fixedColumns : 0, positions[k]});
    }
}

const std::vector<RecordColumns::Column>& RecordColumns::all() {
    static const RecordColumns plain;
    return plain.getColumns();
}

std::size_t RecordColumns::pointDerivative(std::size_t index) const {
    return derivativesStart + (world ? 10 : 5) * index;
}

std::size_t RecordColumns::measureDerivative(std::size_t index) const {
    return derivativesStart + (world ? 10 : 5) * points.size() + 2 * index;
}

bool RecordColumns::operator==(const RecordColumns& other) const {
    return points == other.points && analysis == other.analysis && calibration == other.calibration;
}

void RecordColumns::prepare(std::ostream& out) {
    out.imbue(std::locale::classic());
    out.precision(significantDigits);
}

std::string RecordColumns::header(const Form& form) const {
    std::string text;
    for (const Column& column : columns) {
        if (!text.empty())
            text += form.fieldSeparator();
        text += column.header;
    }
    return text;
}

void RecordColumns::writeLine(std::ostream& out, const RecordRow& row, const Form& form) const {
    bool first = true;
    for (const Column& column : columns) {
        if (!first)
            out << form.fieldSeparator();
        first = false;
        column.write(out, row, form);
    }
}
