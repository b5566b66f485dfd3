#include "process/RecordsCsv.h"

#include "geometry/LengthScale.h"
#include "geometry/Vector2D.h"
#include "imaging/SafeFile.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace {

// Enough digits that a sub-pixel position reads back as it was computed, few enough that
// positions given in tenths stay short.
constexpr int significantDigits = 15;

// Seconds with up to six decimals, the microseconds of the stamps; whole seconds without a
// fraction.
void writeSeconds(std::ostream& out, const boost::posix_time::time_duration& duration) {
    long long micro = duration.total_microseconds();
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

// A stream for one number, formatted as the file writes it.
class Field {
public:
    Field() {
        text.imbue(std::locale::classic());
        text.precision(significantDigits);
    }
    template <class Value> std::string operator()(const Value& value) {
        clear();
        text << value;
        return text.str();
    }
    std::string seconds(const boost::posix_time::time_duration& duration) {
        clear();
        writeSeconds(text, duration);
        return text.str();
    }

private:
    void clear() {
        text.str(std::string());
        text.clear();
    }
    std::ostringstream text;
};

void addSeries(std::vector<RecordsCsv::Row>& rows, unsigned number,
               const RecordsCsv::Series& series, const LengthScale& scale) {
    const Record& first = series.front();
    Field field;
    unsigned index = 0;
    for (const Record& record : series) {
        const Vector2D fromFirst = scale.scaleToWCS(record.getPoint() - first.getPoint());
        rows.push_back({field(number), field(++index), record.getTimeStamp(),
                        field.seconds(record.getTime() - first.getTime()),
                        field(record.getPoint().getX()), field(record.getPoint().getY()),
                        field(fromFirst.length())});
    }
}

} // namespace

std::vector<RecordsCsv::Row> RecordsCsv::rows(const std::vector<Series>& finished,
                                              const Series& current, const LengthScale& scale) {
    std::vector<Row> result;
    unsigned number = 0;
    for (const Series& series : finished)
        if (!series.empty())
            addSeries(result, ++number, series, scale);
    if (current.size() >= 2)
        addSeries(result, ++number, current, scale);
    return result;
}

void RecordsCsv::write(std::ostream& out, const std::vector<Series>& finished,
                       const Series& current, const LengthScale& scale) {
    // The numbers are formatted in streams of their own in the classic locale, so that neither
    // a decimal comma nor digit grouping of the user's locale reaches them, and the whole text
    // is made before any of it is written, so that an error half way (an invalid scale) writes
    // nothing at all.
    std::string text = "series,record,time stamp,time [s],x [px],y [px],distance [length unit]\n";
    for (const Row& row : rows(finished, current, scale)) {
        for (int column = 0; column < columns; ++column)
            text += (column ? "," : "") + row[column];
        text += '\n';
    }
    out << text;
}

void RecordsCsv::save(const std::string& fileName, const std::vector<Series>& finished,
                      const Series& current, const LengthScale& scale) {
    std::ostringstream text;
    write(text, finished, current, scale);
    // Through a temporary file, so that an export that fails keeps the previous one.
    SafeFile::write(fileName, "RecordsCsv::save - Cannot write the file \"" + fileName + "\"",
                    [&text](std::ostream& file) { file << text.str(); });
}

std::string RecordsCsv::withExtension(const std::string& fileName) {
    static const std::string extension = ".csv";
    const auto sameLetter = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    if (fileName.size() >= extension.size() &&
        std::equal(extension.begin(), extension.end(), fileName.end() - extension.size(),
                   sameLetter))
        return fileName;
    return fileName + extension;
}
