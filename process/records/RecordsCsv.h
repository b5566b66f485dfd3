#pragma once

#include "process/records/Analysis.h"
#include "process/records/Record.h"
#include "process/records/RecordColumns.h"
#include "process/records/RecordRow.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

class LengthScale;

// Recorded series as comma-separated values, for spreadsheets and scripts: one header line with
// the units, then one line per Record, in the columns of RecordColumns made from the points the
// series hold and the Analysis (RecordRow says what each holds). Distances are in the length
// unit of the scale given (LengthScale::scaleToWCS). Numbers use the form's decimal separator
// whatever the locale: "." between fields separated by commas, or "," between fields separated
// by semicolons. The series are the finished ones, then the one in progress when it holds two or
// more Records: the Records a project saved now would hold. Angles are unwrapped along each
// series (Measure::unwrapAngles) before they are written and derived; derivatives are taken per
// series over the Records' own times (SavitzkyGolay with the Analysis' window and order).
// With a calibration that is not the default (RecordColumns::hasWorld), the positions also go
// through it to world coordinates (Calibration::toWorld, the origin of each Record its own:
// WorldFrame::originFor), and the distances, lengths, strains and angles are taken in the world:
// a point's distance is that between its world coordinates and those of its first position,
// and angles are counted in the frame's own sense from its x axis. The functions without an
// Analysis take an empty one, those without a Calibration the default one.
class RecordsCsv {
public:
    using Series = std::vector<Record>;

    // The frames of the video the Records were made on: their times are the start of playback
    // plus the frames' media times. With a frame rate above 0 the file gets a last column
    // "frame": a Record's frame number, counted from 1 as the window counts them, taken from
    // its time and the frame rate; empty for a Record outside the video's frames.
    struct VideoFrames {
        boost::posix_time::ptime start;
        double perSecond;
        // The video's frames; 0 when not known.
        long count;

        // Spelt out, as Form's, so that VideoFrames() can be a default argument below.
        VideoFrames() : perSecond(0), count(0) {}

        // The frame number of a Record's time stamp; 0 for none.
        long frameOf(const std::string& timeStamp) const;
    };

    // The columns of these series: every point number any of them holds, and the analysis.
    static RecordColumns columns(const std::vector<Series>& finished, const Series& current,
                                 const Analysis& analysis = Analysis(),
                                 const Calibration& calibration = Calibration());
    // The columns of one series' Records from from on: those of the point numbers in known and
    // any further one these Records hold, with the analysis and the calibration.
    static RecordColumns columnsWith(const RecordColumns& known, const Series& series,
                                     std::size_t from);

    // The rows of the lines write() writes after the header, one per Record, so that a table
    // shows the same numbers as the file. The scale's errors pass through.
    static std::vector<RecordRow> rows(const std::vector<Series>& finished, const Series& current,
                                       const LengthScale& scale,
                                       const Analysis& analysis = Analysis(),
                                       const Calibration& calibration = Calibration());
    static std::vector<RecordRow> rows(const std::vector<Series>& finished, const Series& current,
                                       const LengthScale& scale, const RecordColumns& columns);
    // Appends to rows the rows of series numbered number, from its Record from (counted from 0)
    // on, in the columns given (which must hold every point of these Records), with times and
    // distances from the series' first Record, as rows() gives them, so that the new Records of
    // a growing series can be added alone. When rows ends in that series' first from rows, the
    // angles continue from them and the derivatives of the last half-window before the new
    // Records are computed again in place (the whole series' only when the new Records change
    // where its gaps are); returns the index of the first row whose numbers changed. The scale's
    // errors pass through and leave rows as they were.
    static std::size_t addRows(std::vector<RecordRow>& rows, unsigned number, const Series& series,
                               std::size_t from, const LengthScale& scale,
                               const RecordColumns& columns);
    static void addRows(std::vector<RecordRow>& rows, unsigned number, const Series& series,
                        std::size_t from, const LengthScale& scale);

    // Writes the header and the Records to out in the form. The scale's errors (an invalid
    // scale) pass through; out's locale and format are left as they were.
    static void write(std::ostream& out, const std::vector<Series>& finished, const Series& current,
                      const LengthScale& scale, const Analysis& analysis,
                      const Calibration& calibration,
                      const RecordColumns::Form& form = RecordColumns::Form(),
                      const VideoFrames& frames = VideoFrames());
    static void write(std::ostream& out, const std::vector<Series>& finished, const Series& current,
                      const LengthScale& scale, const Analysis& analysis,
                      const RecordColumns::Form& form = RecordColumns::Form());
    static void write(std::ostream& out, const std::vector<Series>& finished, const Series& current,
                      const LengthScale& scale,
                      const RecordColumns::Form& form = RecordColumns::Form());
    // Writes the file fileName safely (SafeFile): a failed export leaves the previous file as it
    // was. std::runtime_error "RecordsCsv::save - Cannot write the file \"<name>\": <reason>"
    // when it cannot be written completely.
    static void save(const std::string& fileName, const std::vector<Series>& finished,
                     const Series& current, const LengthScale& scale, const Analysis& analysis,
                     const Calibration& calibration,
                     const RecordColumns::Form& form = RecordColumns::Form(),
                     const VideoFrames& frames = VideoFrames());
    static void save(const std::string& fileName, const std::vector<Series>& finished,
                     const Series& current, const LengthScale& scale, const Analysis& analysis,
                     const RecordColumns::Form& form = RecordColumns::Form());
    static void save(const std::string& fileName, const std::vector<Series>& finished,
                     const Series& current, const LengthScale& scale,
                     const RecordColumns::Form& form = RecordColumns::Form());
    // The name with ".csv" appended, unless it ends in ".csv" already (in any letter case).
    static std::string withExtension(const std::string& fileName);
};
