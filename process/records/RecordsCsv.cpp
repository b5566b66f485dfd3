#include "process/records/RecordsCsv.h"

#include "geometry/LengthScale.h"
#include "geometry/Vector2D.h"
#include "imaging/SafeFile.h"
#include "process/records/RecordColumns.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>
#include <utility>

std::vector<RecordRow> RecordsCsv::rows(const std::vector<Series>& finished, const Series& current,
                                        const LengthScale& scale) {
    std::vector<RecordRow> result;
    unsigned number = 0;
    for (const Series& series : finished)
        if (!series.empty())
            addRows(result, ++number, series, 0, scale);
    if (current.size() >= 2)
        addRows(result, ++number, current, 0, scale);
    return result;
}

void RecordsCsv::addRows(std::vector<RecordRow>& rows, unsigned number, const Series& series,
                         std::size_t from, const LengthScale& scale) {
    if (from >= series.size())
        return;
    const Record& first = series.front();
    const boost::posix_time::ptime firstTime = first.getTime();
    // Made apart and appended at the end, so that an invalid scale leaves rows as they were.
    std::vector<RecordRow> more;
    more.reserve(series.size() - from);
    for (std::size_t index = from; index < series.size(); ++index) {
        const Record& record = series[index];
        const Vector2D fromFirst = scale.scaleToWCS(record.getPoint() - first.getPoint());
        RecordRow row;
        row.series = number;
        row.record = index + 1;
        row.timeStamp = record.getTimeStamp();
        row.microseconds = (record.getTime() - firstTime).total_microseconds();
        row.x = record.getPoint().getX();
        row.y = record.getPoint().getY();
        row.distance = fromFirst.length();
        more.push_back(std::move(row));
    }
    rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
}

void RecordsCsv::write(std::ostream& out, const std::vector<Series>& finished,
                       const Series& current, const LengthScale& scale,
                       const RecordColumns::Form& form) {
    // The texts are written to a stream of their own in the classic locale, so that neither a
    // decimal comma nor digit grouping of the user's locale reaches them and out keeps its
    // format, and the whole text is made before any of it is written, so that an error half way
    // (an invalid scale) writes nothing at all.
    const std::vector<RecordRow> lines = rows(finished, current, scale);
    std::ostringstream text;
    RecordColumns::prepare(text);
    text << RecordColumns::header(form) << '\n';
    for (const RecordRow& row : lines) {
        RecordColumns::writeLine(text, row, form);
        text << '\n';
    }
    out << text.str();
}

void RecordsCsv::save(const std::string& fileName, const std::vector<Series>& finished,
                      const Series& current, const LengthScale& scale,
                      const RecordColumns::Form& form) {
    std::ostringstream text;
    write(text, finished, current, scale, form);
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
