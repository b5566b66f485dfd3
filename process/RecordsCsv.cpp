#include "process/RecordsCsv.h"

#include "geometry/Vector2D.h"
#include "imaging/SafeFile.h"
#include "process/Host.h"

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

void writeSeries(std::ostream& out, unsigned number, const RecordsCsv::Series& series) {
    const Record& first = series.front();
    const Host& host = Host::instance();
    unsigned index = 0;
    for (const Record& record : series) {
        const Vector2D fromFirst = host.scaleToWCS(record.getPoint() - first.getPoint());
        out << number << ',' << ++index << ',' << record.getTimeStamp() << ',';
        writeSeconds(out, record.getTime() - first.getTime());
        out << ',' << record.getPoint().getX() << ',' << record.getPoint().getY() << ','
            << fromFirst.length() << '\n';
    }
}

} // namespace

void RecordsCsv::write(std::ostream& out, const std::vector<Series>& finished,
                       const Series& current) {
    // The text is formatted in a stream of its own in the classic locale, so that neither a
    // decimal comma nor digit grouping of the user's locale reaches it, and so that an error
    // half way (an invalid scale) writes nothing at all.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(significantDigits);
    text << "series,record,time stamp,time [s],x [px],y [px],distance [length unit]\n";
    unsigned number = 0;
    for (const Series& series : finished)
        if (!series.empty())
            writeSeries(text, ++number, series);
    if (current.size() >= 2)
        writeSeries(text, ++number, current);
    out << text.str();
}

void RecordsCsv::save(const std::string& fileName, const std::vector<Series>& finished,
                      const Series& current) {
    std::ostringstream text;
    write(text, finished, current);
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
