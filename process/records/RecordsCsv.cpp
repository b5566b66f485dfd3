#include "process/records/RecordsCsv.h"

#include "geometry/LengthScale.h"
#include "geometry/Vector2D.h"
#include "imaging/SafeFile.h"
#include "process/records/RecordColumns.h"
#include "process/records/SavitzkyGolay.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Adds the numbers of the points a Record holds to numbers, keeping it sorted.
void addNumbers(const Record& record, std::vector<FollowedPoint>& held,
                std::vector<unsigned>& numbers) {
    record.getPoints(held);
    for (const FollowedPoint& point : held) {
        const auto at = std::lower_bound(numbers.begin(), numbers.end(), point.number);
        if (at == numbers.end() || *at != point.number)
            numbers.insert(at, point.number);
    }
}

bool exported(const RecordsCsv::Series& series, bool current) {
    return current ? series.size() >= 2 : !series.empty();
}

// The gap limit SavitzkyGolay::derive finds for these times: gapFactor times the median of the
// steps that are finite and above 0; NaN without any.
double gapLimit(const std::vector<RecordRow>& rows, std::size_t begin, std::size_t end,
                std::vector<double>& steps) {
    steps.clear();
    for (std::size_t k = begin + 1; k < end; ++k) {
        const double step = rows[k].seconds() - rows[k - 1].seconds();
        if (std::isfinite(step) && step > 0)
            steps.push_back(step);
    }
    if (steps.empty())
        return notANumber;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return SavitzkyGolay::gapFactor * *middle;
}

// Whether the steps of rows [begin, end) are split into the same runs by both limits.
bool sameGaps(const std::vector<RecordRow>& rows, std::size_t begin, std::size_t end, double a,
              double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    const double low = std::min(a, b);
    const double high = std::max(a, b);
    for (std::size_t k = begin + 1; k < end; ++k) {
        const double step = rows[k].seconds() - rows[k - 1].seconds();
        if (step > low && step <= high)
            return false;
    }
    return true;
}

// Writes the derivatives of rows [begin, end) of one series from the row written on, derived
// over rows [from, end): a sample whose window lies wholly in that range is derived as over the
// whole series, so that only the rows whose window the new ones reach need deriving.
void derive(std::vector<RecordRow>& rows, std::size_t from, std::size_t written, std::size_t end,
            const RecordColumns& columns) {
    const Analysis& analysis = columns.getAnalysis();
    SavitzkyGolay smoothing(analysis.getWindow(), analysis.getOrder());
    std::vector<double> times, values, first, second, vx, ax;
    times.reserve(end - from);
    for (std::size_t k = from; k < end; ++k)
        times.push_back(rows[k].seconds());
    const auto deriveValue = [&](std::size_t value) {
        values.clear();
        for (std::size_t k = from; k < end; ++k)
            values.push_back(rows[k].values[value]);
        smoothing.derive(times, values, first, second);
    };
    const auto derivePosition = [&](std::size_t at, std::size_t to) {
        deriveValue(at);
        vx.swap(first);
        ax.swap(second);
        deriveValue(at + 1);
        for (std::size_t k = written; k < end; ++k) {
            std::vector<double>& out = rows[k].values;
            const std::size_t i = k - from;
            out[to] = vx[i];
            out[to + 1] = first[i];
            out[to + 2] = std::hypot(vx[i], first[i]);
            out[to + 3] = ax[i];
            out[to + 4] = second[i];
        }
    };
    for (std::size_t point = 0; point < columns.getPoints().size(); ++point) {
        derivePosition(columns.pointValue(point), columns.pointDerivative(point));
        if (columns.hasWorld())
            derivePosition(columns.worldValue(point), columns.worldDerivative(point));
    }
    const std::vector<Measure>& measures = analysis.getMeasures();
    for (std::size_t index = 0; index < measures.size(); ++index) {
        const std::size_t count = measures[index].columnHeaders(analysis.getStrainUnit()).size();
        const std::size_t to = columns.measureDerivative(index);
        deriveValue(columns.measureValue(index) + count - 1);
        for (std::size_t k = written; k < end; ++k) {
            rows[k].values[to] = first[k - from];
            rows[k].values[to + 1] = second[k - from];
        }
    }
}

} // namespace

RecordColumns RecordsCsv::columns(const std::vector<Series>& finished, const Series& current,
                                  const Analysis& analysis, const Calibration& calibration) {
    std::vector<unsigned> numbers;
    std::vector<FollowedPoint> held;
    for (const Series& series : finished)
        for (const Record& record : series)
            addNumbers(record, held, numbers);
    if (exported(current, true))
        for (const Record& record : current)
            addNumbers(record, held, numbers);
    return RecordColumns(std::move(numbers), analysis, calibration);
}

RecordColumns RecordsCsv::columnsWith(const RecordColumns& known, const Series& series,
                                      std::size_t from) {
    std::vector<unsigned> numbers = known.getPoints();
    const std::size_t count = numbers.size();
    std::vector<FollowedPoint> held;
    for (std::size_t k = from; k < series.size(); ++k)
        addNumbers(series[k], held, numbers);
    if (numbers.size() == count)
        return known;
    return RecordColumns(std::move(numbers), known.getAnalysis(), known.getCalibration());
}

std::vector<RecordRow> RecordsCsv::rows(const std::vector<Series>& finished, const Series& current,
                                        const LengthScale& scale, const Analysis& analysis,
                                        const Calibration& calibration) {
    return rows(finished, current, scale, columns(finished, current, analysis, calibration));
}

std::vector<RecordRow> RecordsCsv::rows(const std::vector<Series>& finished, const Series& current,
                                        const LengthScale& scale, const RecordColumns& columns) {
    std::vector<RecordRow> result;
    unsigned number = 0;
    for (const Series& series : finished)
        if (exported(series, false))
            addRows(result, ++number, series, 0, scale, columns);
    if (exported(current, true))
        addRows(result, ++number, current, 0, scale, columns);
    return result;
}

void RecordsCsv::addRows(std::vector<RecordRow>& rows, unsigned number, const Series& series,
                         std::size_t from, const LengthScale& scale) {
    addRows(rows, number, series, from, scale, columnsWith(RecordColumns(), series, 0));
}

std::size_t RecordsCsv::addRows(std::vector<RecordRow>& rows, unsigned number, const Series& series,
                                std::size_t from, const LengthScale& scale,
                                const RecordColumns& columns) {
    if (from >= series.size())
        return rows.size();
    std::size_t held = 0;
    while (held < rows.size() && held < from && rows[rows.size() - 1 - held].series == number)
        ++held;
    if (held != from || (held < rows.size() && rows[rows.size() - 1 - held].series == number)) {
        // Without the series' earlier rows to continue from, the whole series is made and only
        // the rows asked for are kept.
        std::vector<RecordRow> whole;
        addRows(whole, number, series, 0, scale, columns);
        const std::size_t changed = rows.size();
        rows.insert(rows.end(), std::make_move_iterator(whole.begin() + from),
                    std::make_move_iterator(whole.end()));
        return changed;
    }
    const Record& first = series.front();
    const boost::posix_time::ptime firstTime = first.getTime();
    const std::vector<unsigned>& points = columns.getPoints();
    const Analysis& analysis = columns.getAnalysis();
    const std::vector<Measure>& measures = analysis.getMeasures();
    const Calibration& calibration = columns.getCalibration();
    const bool world = columns.hasWorld();
    Measure::Positions positions;
    const auto positionsOf = [&positions, &points](const Record& record) {
        positions.assign(Measure::maxPoint, std::nullopt);
        Point2D position;
        for (const unsigned number : points)
            if (number <= Measure::maxPoint && record.findPoint(number, position))
                positions[number - 1] = position;
    };
    // The world coordinates of a picture position in the Record whose positions are at hand;
    // NaN when the origin follows a point that Record does not hold.
    const auto worldOf = [&](const Point2D& picture) {
        const std::optional<Vector2D> origin = calibration.frame().originFor(positions);
        if (!origin)
            return Vector2D(notANumber, notANumber);
        return calibration.toWorld(Vector2D(picture), *origin, scale);
    };
    // The measures take the positions in the world as Measure::worldPositionsOf gives them.
    Measure::Positions measured;
    const auto measuredOf = [&]() {
        Measure::worldPositionsOf(positions, calibration, scale, measured);
    };
    // Every point's position in the first Record of the series that holds it: in pixels, and in
    // world coordinates with that Record's origin.
    std::vector<std::optional<Point2D>> origins(points.size());
    std::vector<Vector2D> worldOrigins(points.size());
    for (std::size_t point = 0; point < points.size(); ++point) {
        Point2D position;
        for (const Record& record : series)
            if (record.findPoint(points[point], position)) {
                origins[point] = position;
                if (world) {
                    positionsOf(record);
                    worldOrigins[point] = worldOf(position);
                }
                break;
            }
    }
    Measure::Context context;
    context.lengthPerPixel = world ? 1.0 : scale.scaleToWCS(Vector2D(1, 0)).length();
    context.strainUnit = analysis.getStrainUnit();
    positionsOf(first);
    if (world)
        measuredOf();
    std::vector<double> firstLengths;
    for (const Measure& measure : measures)
        firstLengths.push_back(measure.pixelLength(world ? measured : positions));
    // The last angle of every measure's columns before the new rows, that the new ones continue.
    std::vector<double> previous(columns.valueCount(), notANumber);
    for (std::size_t index = 0; index < measures.size(); ++index) {
        if (!measures[index].isAngle())
            continue;
        const std::size_t value = columns.measureValue(index);
        for (std::size_t k = rows.size(); k-- > rows.size() - held;)
            if (!std::isnan(rows[k].values[value])) {
                previous[value] = rows[k].values[value];
                break;
            }
    }

    // Made apart and appended at the end, so that an invalid scale leaves rows as they were.
    std::vector<RecordRow> more;
    more.reserve(series.size() - from);
    for (std::size_t index = from; index < series.size(); ++index) {
        const Record& record = series[index];
        RecordRow row;
        row.series = number;
        row.record = index + 1;
        row.timeStamp = record.getTimeStamp();
        row.microseconds = (record.getTime() - firstTime).total_microseconds();
        row.values.assign(columns.valueCount(), notANumber);
        if (world || !measures.empty())
            positionsOf(record);
        for (std::size_t point = 0; point < points.size(); ++point) {
            Point2D position;
            if (!record.findPoint(points[point], position))
                continue;
            const std::size_t at = columns.pointValue(point);
            row.values[at] = position.getX();
            row.values[at + 1] = position.getY();
            // A score the Record does not hold (NaN) is an empty cell.
            if (columns.getAnalysis().areMatchesShown()) {
                row.values[columns.pointMatch(point)] = record.findMatch(points[point]);
                row.values[columns.pointSigma(point)] = record.findSigma(points[point]);
                record.findWarp(points[point], row.values[columns.pointRotation(point)],
                                row.values[columns.pointScale(point)]);
            }
            if (world) {
                const Vector2D coordinates = worldOf(position);
                row.values[at + 2] = coordinates[0];
                row.values[at + 3] = coordinates[1];
                row.values[columns.pointDistance(point)] =
                    (coordinates - worldOrigins[point]).length();
            } else
                row.values[columns.pointDistance(point)] =
                    scale.scaleToWCS(position - *origins[point]).length();
        }
        if (!measures.empty()) {
            if (world)
                measuredOf();
            for (std::size_t m = 0; m < measures.size(); ++m) {
                context.firstLength = firstLengths[m];
                std::vector<double> values =
                    measures[m].columnValues(world ? measured : positions, context);
                // A distance's first column stays in pixels of the picture.
                if (world && measures[m].getKind() == Measure::Kind::Distance)
                    values[0] = measures[m].pixelLength(positions);
                const std::size_t at = columns.measureValue(m);
                std::copy(values.begin(), values.end(), row.values.begin() + at);
                if (measures[m].isAngle() && !std::isnan(row.values[at])) {
                    row.values[at] = Measure::continueAngle(previous[at], row.values[at]);
                    previous[at] = row.values[at];
                }
            }
        }
        row.x = row.values[0];
        row.y = row.values[1];
        row.distance = row.values[columns.pointDistance(0)];
        more.push_back(std::move(row));
    }
    const std::size_t base = rows.size() - held;
    rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
    if (!analysis.areDerivativesEnabled())
        return rows.size() - more.size();

    // Only the last half-window before the new rows reaches them, unless the new rows change the
    // series' gaps: then its every derivative is taken again.
    const std::size_t end = rows.size();
    const std::size_t half = analysis.getWindow() / 2;
    std::vector<double> steps;
    std::size_t written = base;
    std::size_t start = base;
    if (from > 0) {
        written = from > half ? end - more.size() - half : base;
        start = written > base + half ? written - half : base;
        const double before = gapLimit(rows, base, end - more.size(), steps);
        const double now = gapLimit(rows, base, end, steps);
        const double slice = gapLimit(rows, start, end, steps);
        if (!sameGaps(rows, base, end, before, now) || !sameGaps(rows, start, end, slice, now))
            written = start = base;
    }
    derive(rows, start, written, end, columns);
    return written;
}
long RecordsCsv::VideoFrames::frameOf(const std::string& timeStamp) const {
    if (!(perSecond > 0) || start.is_special())
        return 0;
    const boost::posix_time::time_duration media =
        boost::posix_time::from_iso_string(timeStamp) - start;
    // A media time lies within half a frame of its frame's index over the rate (VideoFileCapture).
    const double index =
        std::round(static_cast<double>(media.total_microseconds()) / 1e6 * perSecond);
    if (!(index >= 0) || index > 2e9 || (count > 0 && index >= static_cast<double>(count)))
        return 0;
    return static_cast<long>(index) + 1;
}

void RecordsCsv::write(std::ostream& out, const std::vector<Series>& finished,
                       const Series& current, const LengthScale& scale, const Analysis& analysis,
                       const Calibration& calibration, const RecordColumns::Form& form,
                       const VideoFrames& frames) {
    // The texts are written to a stream of their own in the classic locale, so that neither a
    // decimal comma nor digit grouping of the user's locale reaches them and out keeps its
    // format, and the whole text is made before any of it is written, so that an error half way
    // (an invalid scale) writes nothing at all.
    const RecordColumns list = columns(finished, current, analysis, calibration);
    const std::vector<RecordRow> lines = rows(finished, current, scale, list);
    std::ostringstream text;
    RecordColumns::prepare(text);
    const bool framed = frames.perSecond > 0;
    text << list.header(form);
    if (framed)
        text << form.fieldSeparator() << "frame";
    text << '\n';
    for (const RecordRow& row : lines) {
        list.writeLine(text, row, form);
        if (framed) {
            text << form.fieldSeparator();
            const long frame = frames.frameOf(row.timeStamp);
            if (frame > 0)
                text << frame;
        }
        text << '\n';
    }
    out << text.str();
}

void RecordsCsv::save(const std::string& fileName, const std::vector<Series>& finished,
                      const Series& current, const LengthScale& scale, const Analysis& analysis,
                      const Calibration& calibration, const RecordColumns::Form& form,
                      const VideoFrames& frames) {
    std::ostringstream text;
    write(text, finished, current, scale, analysis, calibration, form, frames);
    // Through a temporary file, so that an export that fails keeps the previous one.
    SafeFile::write(fileName, "RecordsCsv::save - Cannot write the file \"" + fileName + "\"",
                    [&text](std::ostream& file) { file << text.str(); });
}

void RecordsCsv::write(std::ostream& out, const std::vector<Series>& finished,
                       const Series& current, const LengthScale& scale, const Analysis& analysis,
                       const RecordColumns::Form& form) {
    write(out, finished, current, scale, analysis, Calibration(), form);
}

void RecordsCsv::save(const std::string& fileName, const std::vector<Series>& finished,
                      const Series& current, const LengthScale& scale, const Analysis& analysis,
                      const RecordColumns::Form& form) {
    save(fileName, finished, current, scale, analysis, Calibration(), form);
}

void RecordsCsv::write(std::ostream& out, const std::vector<Series>& finished,
                       const Series& current, const LengthScale& scale,
                       const RecordColumns::Form& form) {
    write(out, finished, current, scale, Analysis(), Calibration(), form);
}

void RecordsCsv::save(const std::string& fileName, const std::vector<Series>& finished,
                      const Series& current, const LengthScale& scale,
                      const RecordColumns::Form& form) {
    save(fileName, finished, current, scale, Analysis(), Calibration(), form);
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
