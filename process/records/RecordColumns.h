#pragma once

#include "geometry/Calibration.h"
#include "process/records/Analysis.h"
#include "process/records/RecordRow.h"

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The columns of the Records' CSV, in the file's order, each with its header and how its text is
// written from a RecordRow. The CSV export, the Records window's table and its plot all walk one
// such list, so that they show the same columns under the same names.
//
// The columns follow the points present in the Records and the project's Analysis: "series",
// "record", "time stamp", "time [s]", then for every point number (in number order) "P1 x [px]",
// "P1 y [px]" and "P1 distance [length unit]" (from that point's position in the first Record
// of its series that holds it), then every measure's columns (Measure::columnHeaders), then,
// with derivatives on, for every point "P1 vx [px/s]", "P1 vy [px/s]", "P1 speed [px/s]",
// "P1 ax [px/s²]", "P1 ay [px/s²]", and for every measure "<name> d/dt [<unit>/s]" and
// "<name> d²/dt² [<unit>/s²]" of its value in its own unit (the last of its columns), then, with
// the matches shown, every point's "P1 match", after those every point's "P1 σ [px]", and after
// those every point's "P1 rotation [°]" and "P1 scale" (its warp since its pick). With P1
// alone, no measures and derivatives off, the point's columns are "x [px]", "y [px]" and
// "distance [length unit]", as files of one point have always been written.
//
// With a calibration that is not the default (hasWorld: a lens model, a perspective or a world
// frame set), every point also has its world coordinates after its pixel ones, "P1 x [<unit>]"
// and "P1 y [<unit>]", and its distance, the measures' lengths and the strains are taken from
// world positions and given in that unit; with derivatives on, every point's pixel derivatives
// are followed by those of its world coordinates, "P1 vx [<unit>/s]" to "P1 ay [<unit>/s²]". The
// unit is the world frame's name for it, or "length unit" while the frame is the default one.
// Every column is then named with its point, also with P1 alone.
class RecordColumns {
public:
    // How the texts are written.
    struct Form {
        // ';' between the fields and ',' as the decimal separator, as spreadsheets set up for a
        // language that writes decimal commas read them; otherwise ',' and '.'. The time stamp
        // is written as stored either way.
        bool decimalComma;
        // Positions and distances with 15 significant digits, as computed; otherwise with four
        // decimals, a ten-thousandth of a pixel, well below what the tracking can tell.
        bool allDigits;

        // Spelt out rather than members' initializers, so that Form() can be a default argument
        // of the functions below.
        Form() : decimalComma(false), allDigits(false) {}

        char fieldSeparator() const { return decimalComma ? ';' : ','; }
        char decimalSeparator() const { return decimalComma ? ',' : '.'; }
    };

    enum class Source { series, record, timeStamp, seconds, value };

    struct Column {
        // The column's header in the CSV's first line, and the table's heading; it lives as
        // long as the list it belongs to (or a copy of it).
        const char* header;
        // Whether the Records window's table shows the column.
        bool shownInTable;
        // What the column writes: a field of the row, or its number values[value].
        Source source;
        std::size_t value;
        // Whether the column is a point's x or y in pixels, which the plot may show in length
        // units.
        bool position;

        // Writes the column's text of a row in the form to a stream set up by prepare(); a NaN
        // number is an empty text.
        void write(std::ostream& out, const RecordRow& row, const Form& form) const;
    };

    // The columns of P1 alone without an analysis.
    RecordColumns();
    // The columns of these point numbers (sorted, without repeats; none counts as P1), the
    // analysis and the calibration.
    RecordColumns(std::vector<unsigned> points, const Analysis& analysis,
                  const Calibration& calibration = Calibration());

    // Whether the calibration adds world columns: it is not the default one.
    static bool hasWorld(const Calibration& calibration);

    // The columns of P1 alone without an analysis, as a list that lives for the program.
    static const std::vector<Column>& all();

    const std::vector<Column>& getColumns() const { return columns; }
    const std::vector<unsigned>& getPoints() const { return points; }
    const Analysis& getAnalysis() const { return analysis; }
    const Calibration& getCalibration() const { return calibration; }
    bool hasWorld() const { return world; }
    // The name of the world columns' unit: "length unit" without world columns.
    const std::string& getUnit() const { return unit; }
    // How many numbers a row holds (RecordRow::values).
    std::size_t valueCount() const { return columns.size() - fixedColumns; }
    // Where in RecordRow::values the numbers of point points[index] and of measure index start:
    // x, y (then the world x, y with world columns) and the distance; the measure's columns; vx,
    // vy, speed, ax, ay (then the same of the world coordinates); d/dt, d²/dt².
    std::size_t pointValue(std::size_t index) const { return pointStride() * index; }
    std::size_t pointDistance(std::size_t index) const {
        return pointValue(index) + pointStride() - 1;
    }
    // Only with world columns: the world x (y follows).
    std::size_t worldValue(std::size_t index) const { return pointValue(index) + 2; }
    std::size_t measureValue(std::size_t index) const { return measureStarts[index]; }
    // Only with derivatives on; worldDerivative only with world columns as well.
    std::size_t pointDerivative(std::size_t index) const;
    std::size_t worldDerivative(std::size_t index) const { return pointDerivative(index) + 5; }
    std::size_t measureDerivative(std::size_t index) const;
    // Only with the matches shown: the match score of point points[index].
    std::size_t pointMatch(std::size_t index) const { return matchesStart + index; }
    // Only with the matches shown: the standard uncertainty in pixels of point points[index]'s
    // position (Record::findSigma); the uncertainties follow all the scores.
    std::size_t pointSigma(std::size_t index) const { return matchesStart + points.size() + index; }
    // Only with the matches shown: the turn in degrees of point points[index] since its pick
    // (Record::findWarp), and its scale after it; the warps follow all the uncertainties.
    std::size_t pointRotation(std::size_t index) const {
        return matchesStart + 2 * points.size() + 2 * index;
    }
    std::size_t pointScale(std::size_t index) const { return pointRotation(index) + 1; }
    // The index in getColumns() of the column of RecordRow::values[value].
    static std::size_t columnOf(std::size_t value) { return value + fixedColumns; }

    bool operator==(const RecordColumns& other) const;
    bool operator!=(const RecordColumns& other) const { return !(*this == other); }

    // Sets a stream up for the texts: the classic locale, so that numbers carry "." as the
    // decimal separator and no digit grouping whatever the user's locale.
    static void prepare(std::ostream& out);
    // The CSV's header line: the headers separated by the form's field separator, without a
    // newline.
    std::string header(const Form& form = Form()) const;
    // Writes the row's texts in the form, separated by its field separator, without a newline,
    // to a prepared stream.
    void writeLine(std::ostream& out, const RecordRow& row, const Form& form = Form()) const;

private:
    // series, record, time stamp, time [s].
    static constexpr std::size_t fixedColumns = 4;

    std::size_t pointStride() const { return world ? 5 : 3; }

    std::vector<unsigned> points;
    Analysis analysis;
    Calibration calibration;
    bool world = false;
    std::string unit;
    std::vector<std::size_t> measureStarts;
    std::size_t derivativesStart = 0;
    std::size_t matchesStart = 0;
    // The headers' texts, shared by the copies of the list so that Column::header stays valid.
    std::shared_ptr<std::vector<std::string>> headers;
    std::vector<Column> columns;
};
