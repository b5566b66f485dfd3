#include "process/records/RecordsCsv.h"

#include "PythonCsv.h"
#include "geometry/Calibration.h"
#include "geometry/LengthScale.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using boost::posix_time::ptime;
using boost::posix_time::seconds;
using boost::posix_time::time_from_string;

namespace {

const std::string header =
    "series,record,time stamp,time [s],x [px],y [px],distance [length unit]\n";

// Records made at chosen times.
class RecordsCsvTest : public testing::Test {
protected:
    Record at(const std::string& time, double x, double y) {
        now = time_from_string(time);
        return Record(Point2D(x, y));
    }
    std::string written(const RecordColumns::Form& form = RecordColumns::Form()) {
        std::ostringstream out;
        RecordsCsv::write(out, finished, current, scale, form);
        return out.str();
    }

    ptime now;
    Record::ClockOverride clock{[this] { return now; }};
    LengthScale scale; // 120 length units for 1600 pixels, 0.075 per pixel
    std::vector<RecordsCsv::Series> finished;
    RecordsCsv::Series current;
};

TEST_F(RecordsCsvTest, WritesOneLinePerRecordAfterTheHeader) {
    finished.push_back({at("2005-08-16 11:23:07", 100, 100), at("2005-08-16 11:23:09", 130, 140),
                        at("2005-08-16 11:24:10", 100.25, 99.5)});
    finished.push_back({at("2005-08-16 23:59:59", 0, 0), at("2005-08-17 00:00:01", -16, 0)});
    current = {at("2005-08-17 08:00:00", 320, 240), at("2005-08-17 08:00:01", 320, 256)};
    EXPECT_EQ(written(), header + "1,1,20050816T112307,0,100,100,0\n"
                                  "1,2,20050816T112309,2,130,140,3.75\n"
                                  "1,3,20050816T112410,63,100.25,99.5,0.0419\n"
                                  "2,1,20050816T235959,0,0,0,0\n"
                                  "2,2,20050817T000001,2,-16,0,1.2\n"
                                  "3,1,20050817T080000,0,320,240,0\n"
                                  "3,2,20050817T080001,1,320,256,1.2\n");
}

// The form with semicolons and decimal commas, read by Python's csv module with the delimiter
// ';', gives the fields of the default form read with ',' once its commas are points again:
// the same numbers, the time stamps as they were, whatever the digits, signs and exponents.
TEST_F(RecordsCsvTest, SemicolonsAndDecimalCommasHoldTheSameNumbers) {
    finished.push_back({at("2005-08-16 11:23:07", 0.1 + 0.2, 1e-7),
                        at("2005-08-16 11:23:06.5", -16.25, 2.0 / 3.0),
                        at("2005-08-16 11:23:07.000001", 123456789.123, 1e21)});
    current = {at("2005-08-17 08:00:00.04", 320, 240), at("2005-08-17 08:00:01.52", 320.5, 256)};
    RecordColumns::Form decimalComma;
    decimalComma.decimalComma = true;
    const std::string text = written(decimalComma);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "series;record;time stamp;time [s];x [px];y [px];distance [length unit]\n");
    std::vector<std::vector<std::string>> rows = readWithPythonCsv(text, ';');
    const std::vector<std::vector<std::string>> expected = readWithPythonCsv(written(), ',');
    ASSERT_EQ(expected.size(), 6u);
    bool commas = false;
    for (std::vector<std::string>& row : rows)
        for (std::string& field : row) {
            commas = commas || field.find(',') != std::string::npos;
            std::replace(field.begin(), field.end(), ',', '.');
        }
    EXPECT_TRUE(commas);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(expected[5][2], "20050817T080001.520000");
    EXPECT_EQ(expected[5][3], "1.48");
}

TEST_F(RecordsCsvTest, LeavesOutASeriesInProgressThatASaveWouldDrop) {
    finished.push_back({at("2005-08-16 11:23:07", 1, 2), at("2005-08-16 11:23:08", 3, 2)});
    current = {at("2005-08-16 11:30:00", 5, 5)};
    EXPECT_EQ(written(), header + "1,1,20050816T112307,0,1,2,0\n"
                                  "1,2,20050816T112308,1,3,2,0.15\n");
    current.clear();
    finished.clear();
    EXPECT_EQ(written(), header);
}

// Positions and distances with four decimals, the trailing zeros left out, or, asked for, with
// all their 15 significant digits; the seconds to the microsecond either way.
TEST_F(RecordsCsvTest, WritesFourDecimalsOrAllDigits) {
    current = {at("2005-08-16 11:23:07", 454.5612345678901, 341.3),
               at("2005-08-16 11:23:08.000001", 1.0 / 3.0, 2.0 / 3.0),
               at("2005-08-16 11:23:09", -0.00004, 2.99996),
               at("2005-08-16 11:23:10", 12.50004, 1e-7)};
    const std::vector<std::string> fourDecimals{
        "1,1,20050816T112307,0,454.5612,341.3,0",
        "1,2,20050816T112308.000001,1.000001,0.3333,0.6667,42.5822",
        "1,3,20050816T112309,2,0,3,42.4975", "1,4,20050816T112310,3,12.5,0,41.8863"};
    const std::vector<std::string> allDigits{
        "1,1,20050816T112307,0,454.56123456789,341.3,0",
        "1,2,20050816T112308.000001,1.000001,0.333333333333333,0.666666666666667,42.5821741338112",
        "1,3,20050816T112309,2,-4e-05,2.99996,42.4974692232305",
        "1,4,20050816T112310,3,12.50004,1e-07,41.8862604790548"};
    for (bool all : {false, true}) {
        RecordColumns::Form form;
        form.allDigits = all;
        std::istringstream lines(written(form));
        std::string line;
        std::getline(lines, line);
        for (const std::string& expected : all ? allDigits : fourDecimals) {
            std::getline(lines, line);
            EXPECT_EQ(line, expected) << (all ? "all digits" : "four decimals");
        }
    }
}

// The rows hold the Records' numbers as they are, and the rows of a series from one of its
// Records on are those rows() gives for it.
TEST_F(RecordsCsvTest, RowsHoldTheRecordsNumbersAndCanStartWithinASeries) {
    finished.push_back({at("2005-08-16 11:23:07", 1, 2)});
    current = {at("2005-08-16 11:30:00", 1.0 / 3.0, 0.1 + 0.2),
               at("2005-08-16 11:30:00.000001", 2.0 / 3.0, -7),
               at("2005-08-16 11:29:59.96", 1.0 / 3.0 + 160, 0.1 + 0.2 + 120)};
    const std::vector<RecordRow> rows = RecordsCsv::rows(finished, current, scale);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].series, 1u);
    EXPECT_EQ(rows[0].timeStamp, "20050816T112307");
    const RecordRow& last = rows[3];
    EXPECT_EQ(last.series, 2u);
    EXPECT_EQ(last.record, 3u);
    EXPECT_EQ(last.timeStamp, "20050816T112959.960000");
    EXPECT_EQ(last.microseconds, -40000);
    EXPECT_EQ(last.seconds(), -0.04);
    EXPECT_EQ(last.x, 1.0 / 3.0 + 160);
    EXPECT_EQ(last.y, 0.1 + 0.2 + 120);
    EXPECT_DOUBLE_EQ(last.distance, 200 * 0.075);
    EXPECT_EQ(rows[2].microseconds, 1);
    EXPECT_EQ(rows[2].y, -7);

    std::vector<RecordRow> tail{rows[0]};
    RecordsCsv::addRows(tail, 2, current, 1, scale);
    ASSERT_EQ(tail.size(), 3u);
    for (std::size_t k = 1; k < tail.size(); ++k) {
        EXPECT_EQ(tail[k].series, rows[k + 1].series);
        EXPECT_EQ(tail[k].record, rows[k + 1].record);
        EXPECT_EQ(tail[k].timeStamp, rows[k + 1].timeStamp);
        EXPECT_EQ(tail[k].microseconds, rows[k + 1].microseconds);
        EXPECT_EQ(tail[k].x, rows[k + 1].x);
        EXPECT_EQ(tail[k].y, rows[k + 1].y);
        EXPECT_EQ(tail[k].distance, rows[k + 1].distance);
    }
    RecordsCsv::addRows(tail, 2, current, 3, scale);
    EXPECT_EQ(tail.size(), 3u);
    // An invalid scale leaves the rows as they were.
    scale.m = 0;
    EXPECT_THROW(RecordsCsv::addRows(tail, 2, current, 0, scale), std::runtime_error);
    EXPECT_EQ(tail.size(), 3u);
}

// A locale that writes numbers as many European ones do: decimal comma, grouped thousands.
struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(RecordsCsvTest, WritesDecimalPointsWhateverTheLocale) {
    const std::locale comma(std::locale::classic(), new DecimalComma);
    const std::locale previous = std::locale::global(comma);
    current = {at("2005-08-16 11:23:07", 1234.5, 0.25), at("2005-08-16 11:23:08", 1254.5, 0.25)};
    std::ostringstream out;
    out.imbue(comma);
    out.precision(3);
    RecordsCsv::write(out, finished, current, scale);
    std::locale::global(previous);
    EXPECT_EQ(out.str(), header + "1,1,20050816T112307,0,1234.5,0.25,0\n"
                                  "1,2,20050816T112308,1,1254.5,0.25,1.5\n");
    // The caller's stream keeps its own locale and format.
    out.str("");
    out << 1234.5;
    EXPECT_EQ(out.str(), "1,23e+03");
}

TEST_F(RecordsCsvTest, AnInvalidScaleWritesNothing) {
    current = {at("2005-08-16 11:23:07", 0, 0), at("2005-08-16 11:23:08", 10, 0)};
    scale.m = 0;
    std::ostringstream out;
    try {
        RecordsCsv::write(out, finished, current, scale);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Application::scaleToWCS - Invalid scale value");
    }
    EXPECT_EQ(out.str(), "");
}

class RecordsCsvFileTest : public RecordsCsvTest {
protected:
    void SetUp() override {
        directory =
            std::filesystem::temp_directory_path() / ("odrel-csv-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
        current = {at("2005-08-16 11:23:07", 0, 0), at("2005-08-16 11:23:08", 10, 0)};
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    void expectSaveFails(const std::string& fileName) {
        try {
            RecordsCsv::save(fileName, finished, current, scale);
            ADD_FAILURE() << "saved " << fileName;
        } catch (const std::runtime_error& error) {
            const std::string prefix =
                "RecordsCsv::save - Cannot write the file \"" + fileName + "\": ";
            EXPECT_EQ(std::string(error.what()).rfind(prefix, 0), 0u) << error.what();
            EXPECT_GT(std::string(error.what()).size(), prefix.size()) << "the reason is named";
        }
    }

    std::filesystem::path directory;
};

TEST_F(RecordsCsvFileTest, SavesWhatItWrites) {
    const std::string fileName = (directory / "run.csv").string();
    std::ofstream(fileName) << "an older and much longer export that is replaced as a whole\n";
    RecordsCsv::save(fileName, finished, current, scale);
    std::ifstream file(fileName);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), written());
}

TEST_F(RecordsCsvFileTest, AFailedExportKeepsThePreviousFile) {
    const std::string fileName = (directory / "run.csv").string();
    std::ofstream(fileName) << "previous export\n";
    // Files above 8 bytes cannot be written, as on a full disk.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{8, previous.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(RecordsCsv::save(fileName, finished, current, scale), std::runtime_error);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);
    std::ifstream file(fileName);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), "previous export\n");
}

TEST_F(RecordsCsvFileTest, ReportsAFileItCannotWrite) {
    expectSaveFails((directory / "missing" / "run.csv").string());
    expectSaveFails(directory.string());
    expectSaveFails("/dev/full");
}

struct NameCase {
    const char* given;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << '"' << c.given << '"';
}

class RecordsCsvNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(RecordsCsvNameTest, AppendsTheExtensionWhenItIsMissing) {
    EXPECT_EQ(RecordsCsv::withExtension(GetParam().given), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, RecordsCsvNameTest,
                         testing::Values(NameCase{"run", "run.csv"},
                                         NameCase{"data/run.csv", "data/run.csv"},
                                         NameCase{"RUN.CSV", "RUN.CSV"},
                                         NameCase{"run.txt", "run.txt.csv"},
                                         NameCase{"run.csv.bak", "run.csv.bak.csv"},
                                         NameCase{"exports.csv/run", "exports.csv/run.csv"},
                                         NameCase{"csv", "csv.csv"}));

} // namespace

namespace {

TEST_F(RecordsCsvTest, TimesAreTheSecondsSinceTheFirstRecordToTheMicrosecond) {
    const ptime start = time_from_string("2026-12-21 13:00:00");
    const auto after = [&](long micro, double x) {
        return Record(Point2D(x, 0), start + boost::posix_time::microseconds(micro));
    };
    current = {after(0, 0),     after(40000, 1),    after(1520000, 2),
               after(33333, 3), after(62000001, 4), after(-500000, 5)};
    EXPECT_EQ(written(), header + "1,1,20261221T130000,0,0,0,0\n"
                                  "1,2,20261221T130000.040000,0.04,1,0,0.075\n"
                                  "1,3,20261221T130001.520000,1.52,2,0,0.15\n"
                                  "1,4,20261221T130000.033333,0.033333,3,0,0.225\n"
                                  "1,5,20261221T130102.000001,62.000001,4,0,0.3\n"
                                  "1,6,20261221T125959.500000,-0.5,5,0,0.375\n");
}

} // namespace

namespace {

using boost::posix_time::microseconds;

const ptime start = time_from_string("2024-03-01 10:00:00");

// A Record of the points given by number, at t microseconds from the start.
Record pointsAt(long long t, const std::vector<std::pair<unsigned, Point2D>>& held) {
    std::vector<FollowedPoint> points;
    for (const auto& [number, position] : held)
        points.push_back({number, position, false});
    return Record(points, start + microseconds(t));
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ','))
        fields.push_back(field);
    if (!line.empty() && line.back() == ',')
        fields.push_back("");
    return fields;
}

std::vector<std::vector<std::string>> csvLines(const std::vector<RecordsCsv::Series>& finished,
                                               const RecordsCsv::Series& current,
                                               const Analysis& analysis) {
    LengthScale scale; // 120 length units for 1600 pixels
    std::ostringstream out;
    RecordsCsv::write(out, finished, current, scale, analysis);
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(fieldsOf(line));
    return lines;
}

// Points by number: every number any series holds gets its columns in number order; a point a
// Record does not hold (lost, or added later in the series) leaves its cells empty, and its
// distance counts from the first Record of its series that holds it.
TEST(RecordsCsvPointsTest, EveryPointHasItsColumnsAndAMissingOneEmptyCells) {
    const Point2D a(100, 100), b(200, 100), c(300, 400);
    const std::vector<RecordsCsv::Series> finished{
        {pointsAt(0, {{1, a}, {3, c}}), pointsAt(40000, {{1, Point2D(103, 104)}})}};
    const RecordsCsv::Series current{pointsAt(0, {{1, a}}), pointsAt(40000, {{1, a}, {2, b}}),
                                     pointsAt(80000, {{1, a}, {2, Point2D(203, 96)}, {3, c}})};
    const auto lines = csvLines(finished, current, Analysis());
    ASSERT_EQ(lines.size(), 6u);
    const std::vector<std::string> header{"series",
                                          "record",
                                          "time stamp",
                                          "time [s]",
                                          "P1 x [px]",
                                          "P1 y [px]",
                                          "P1 distance [length unit]",
                                          "P2 x [px]",
                                          "P2 y [px]",
                                          "P2 distance [length unit]",
                                          "P3 x [px]",
                                          "P3 y [px]",
                                          "P3 distance [length unit]"};
    EXPECT_EQ(lines[0], header);
    for (const auto& line : lines)
        EXPECT_EQ(line.size(), header.size());
    // Series 1: P3 lost in the second Record; P2 never held.
    EXPECT_EQ(lines[2][4], "103");
    EXPECT_EQ(lines[2][6], "0.375"); // 5 px at 0.075 length units a pixel
    EXPECT_EQ(lines[2][7], "");
    EXPECT_EQ(lines[2][10], "");
    EXPECT_EQ(lines[1][10], "300");
    // Series 2: P2 added in the second Record, P3 in the third; each distance from its own
    // first position.
    EXPECT_EQ(lines[3][7], "");
    EXPECT_EQ(lines[4][9], "0");
    EXPECT_EQ(lines[5][7], "203");
    EXPECT_EQ(lines[5][9], "0.375");
    EXPECT_EQ(lines[5][12], "0");
}

// With the matches shown, every point's score gets a column after all others; a score the Record
// does not hold (none measured, or the point not held) is an empty cell. One point then has its
// name in its columns.
TEST(RecordsCsvPointsTest, TheMatchColumnsHoldEveryPointsScore) {
    const auto scored = [](long long t, double first, double second) {
        return Record({{1, Point2D(10, 10), false, first}, {2, Point2D(20, 20), false, second}},
                      start + microseconds(t));
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const RecordsCsv::Series current{scored(0, 0.98765, 1), scored(40000, none, 0.5),
                                     pointsAt(80000, {{1, Point2D(11, 10)}})};
    Analysis analysis;
    analysis.setMatchesShown(true);
    const auto lines = csvLines({}, current, analysis);
    ASSERT_EQ(lines.size(), 4u);
    // The uncertainties follow the scores, and the warps the uncertainties (none held here:
    // empty cells).
    ASSERT_EQ(lines[0].size(), 18u);
    EXPECT_EQ(lines[0][10], "P1 match");
    EXPECT_EQ(lines[0][11], "P2 match");
    EXPECT_EQ(lines[0][12], "P1 σ [px]");
    EXPECT_EQ(lines[0][13], "P2 σ [px]");
    EXPECT_EQ(lines[1][12], "");
    EXPECT_EQ(lines[1][10], "0.9877"); // four decimals
    EXPECT_EQ(lines[1][11], "1");
    EXPECT_EQ(lines[2][10], "");
    EXPECT_EQ(lines[2][11], "0.5");
    EXPECT_EQ(lines[3][10], "");
    EXPECT_EQ(lines[3][11], "");

    const auto one = csvLines({}, {pointsAt(0, {{1, Point2D(1, 2)}})}, analysis);
    EXPECT_EQ(one[0][4], "P1 x [px]");
    EXPECT_EQ(one[0][one[0].size() - 4], "P1 match");
    EXPECT_EQ(one[0][one[0].size() - 3], "P1 σ [px]");
    EXPECT_EQ(one[0].back(), "P1 scale");
    // Without: as before.
    EXPECT_EQ(csvLines({}, {pointsAt(0, {{1, Point2D(1, 2)}})}, Analysis())[0][4], "x [px]");
}

// The measures' columns against numbers worked by hand, with an angle unwrapped across ±180°.
TEST(RecordsCsvPointsTest, TheMeasuresColumnsHoldTheirValues) {
    Analysis analysis;
    analysis.setMeasures({Measure(Measure::Kind::Distance, 1, 2),
                          Measure(Measure::Kind::Strain, 1, 2),
                          Measure(Measure::Kind::Inclination, 1, 2)});
    // P2 turns around P1 from just above the left (179°) to just below it (-179°, 181°
    // unwrapped), the distance from 100 to 101 px.
    const double r = 101;
    const double angle = 181 * 3.14159265358979323846 / 180;
    const RecordsCsv::Series current{
        pointsAt(0, {{1, Point2D(0, 0)}, {2, Point2D(-100, 0)}}),
        pointsAt(1000000,
                 {{1, Point2D(0, 0)}, {2, Point2D(r * std::cos(angle), -r * std::sin(angle))}})};
    const auto lines = csvLines({}, current, analysis);
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<std::string> measures(lines[0].begin() + 10, lines[0].end());
    EXPECT_EQ(measures,
              (std::vector<std::string>{"P1-P2 distance [px]", "P1-P2 distance [length unit]",
                                        "P1-P2 strain [µε]", "P1-P2 angle [°]"}));
    EXPECT_EQ(lines[1][10], "100");
    EXPECT_EQ(lines[1][11], "7.5");
    EXPECT_EQ(lines[1][12], "0");
    EXPECT_EQ(lines[1][13], "180");
    EXPECT_EQ(lines[2][10], "101");
    EXPECT_EQ(lines[2][11], "7.575");
    EXPECT_EQ(lines[2][12], "10000");
    EXPECT_EQ(lines[2][13], "181");
}

// A series along a polynomial, at uneven times with a gap: the derivatives are the polynomial's
// where a whole window lies on one side of the gap, and empty cells elsewhere.
TEST(RecordsCsvPointsTest, DerivativesFollowAPolynomialAndLeaveGapsEmpty) {
    Analysis analysis;
    analysis.setDerivativesEnabled(true);
    analysis.setSmoothing(5, 2);
    analysis.setMeasures({Measure(Measure::Kind::Distance, 1, 2)});
    std::vector<double> times;
    for (int k = 0; k < 12; ++k)
        times.push_back(k * 0.1 + (k % 3) * 0.013);
    for (int k = 0; k < 8; ++k)
        times.push_back(5 + k * 0.1 + (k % 2) * 0.021);
    RecordsCsv::Series series;
    const auto x = [](double t) { return 3 + 2 * t + 1.5 * t * t; };
    const auto y = [](double t) { return 10 - 4 * t; };
    for (const double t : times)
        series.push_back(
            pointsAt(std::llround(t * 1e6), {{1, Point2D(x(t), y(t))}, {2, Point2D(x(t), 0)}}));
    LengthScale scale;
    const RecordColumns columns = RecordsCsv::columns({series}, {}, analysis);
    const std::vector<RecordRow> rows = RecordsCsv::rows({series}, {}, scale, columns);
    ASSERT_EQ(rows.size(), times.size());
    const std::size_t vx = columns.pointDerivative(0);
    const std::size_t rate = columns.measureDerivative(0);
    EXPECT_STREQ(columns.getColumns()[RecordColumns::columnOf(vx)].header, "P1 vx [px/s]");
    EXPECT_STREQ(columns.getColumns()[RecordColumns::columnOf(vx + 4)].header, "P1 ay [px/s²]");
    EXPECT_STREQ(columns.getColumns()[RecordColumns::columnOf(rate)].header,
                 "P1-P2 distance d/dt [length unit/s]");
    EXPECT_STREQ(columns.getColumns()[RecordColumns::columnOf(rate + 1)].header,
                 "P1-P2 distance d²/dt² [length unit/s²]");
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double t = rows[k].seconds();
        const std::size_t inRun = k < 12 ? k : k - 12;
        const std::size_t runSize = k < 12 ? 12 : 8;
        const bool derived = inRun >= 2 && inRun + 2 < runSize;
        const std::vector<double>& v = rows[k].values;
        if (!derived) {
            for (std::size_t d = vx; d < v.size(); ++d)
                EXPECT_TRUE(std::isnan(v[d])) << k << " " << d;
            continue;
        }
        EXPECT_NEAR(v[vx], 2 + 3 * t, 1e-9) << k;
        EXPECT_NEAR(v[vx + 1], -4, 1e-9) << k;
        EXPECT_NEAR(v[vx + 2], std::hypot(2 + 3 * t, 4), 1e-9) << k;
        EXPECT_NEAR(v[vx + 3], 3, 1e-8) << k;
        EXPECT_NEAR(v[vx + 4], 0, 1e-8) << k;
        // |P2 - P1| = |y(t)| pixels, 0.075 length units each.
        EXPECT_NEAR(v[rate], (y(t) > 0 ? -4 : 4) * 0.075, 1e-9) << k;
    }
    // The missing derivatives are empty cells of the file.
    const auto lines = csvLines({series}, {}, analysis);
    EXPECT_EQ(lines[1][RecordColumns::columnOf(vx)], "");
    EXPECT_NE(lines[3][RecordColumns::columnOf(vx)], "");
}

// A growing series, taken a few Records at a time, ends with the numbers of the whole series
// made at once, and each addition rewrites no more than the half-window before it; a step that
// changes the series' gaps takes the whole series again.
TEST(RecordsCsvPointsTest, TheIncrementalTailEqualsTheWholeComputation) {
    Analysis analysis;
    analysis.setDerivativesEnabled(true);
    analysis.setMeasures({Measure(Measure::Kind::Angle, 1, 2, 3)});
    LengthScale scale;
    RecordsCsv::Series series;
    long long t = 0;
    for (int k = 0; k < 60; ++k) {
        // Uneven steps, one gap, and early steps long enough that the median moves.
        t += k == 30 ? 2000000 : (k < 5 ? 90000 : 40000 + (k % 4) * 7000);
        const double a = k * 0.3;
        series.push_back(pointsAt(t, {{1, Point2D(std::cos(a) * 50, std::sin(a) * 50)},
                                      {2, Point2D(0, 0)},
                                      {3, Point2D(50, k * 0.5)}}));
    }
    const RecordColumns columns = RecordsCsv::columns({}, series, analysis);
    std::vector<RecordRow> grown;
    const RecordsCsv::Series empty;
    std::size_t size = 0;
    for (const std::size_t step : {2u, 1u, 3u, 5u, 1u, 7u, 11u, 1u, 29u}) {
        const std::size_t next = std::min(series.size(), size + step);
        const RecordsCsv::Series part(series.begin(), series.begin() + next);
        const std::size_t changed = RecordsCsv::addRows(grown, 1, part, size, scale, columns);
        EXPECT_LE(changed, size);
        size = next;
        const std::vector<RecordRow> whole = RecordsCsv::rows({}, part, scale, columns);
        ASSERT_EQ(grown.size(), whole.size());
        for (std::size_t k = 0; k < whole.size(); ++k)
            for (std::size_t v = 0; v < whole[k].values.size(); ++v) {
                const double a = grown[k].values[v], b = whole[k].values[v];
                ASSERT_TRUE((std::isnan(a) && std::isnan(b)) || a == b)
                    << "size " << size << " row " << k << " value " << v;
            }
    }
    EXPECT_EQ(size, series.size());
}

// Of a long series, one Record more rewrites the half-window before it and no more.
TEST(RecordsCsvPointsTest, OneRecordMoreRewritesTheLastHalfWindow) {
    Analysis analysis;
    analysis.setDerivativesEnabled(true);
    analysis.setSmoothing(9, 3);
    LengthScale scale;
    RecordsCsv::Series series;
    for (int k = 0; k < 200; ++k)
        series.push_back(pointsAt(k * 40000, {{1, Point2D(k, k * 0.5)}}));
    const RecordColumns columns = RecordsCsv::columns({}, series, analysis);
    const RecordsCsv::Series part(series.begin(), series.end() - 1);
    std::vector<RecordRow> rows = RecordsCsv::rows({}, part, scale, columns);
    EXPECT_EQ(RecordsCsv::addRows(rows, 1, series, part.size(), scale, columns), 199u - 4u);
}

std::vector<std::vector<std::string>> worldLines(const RecordsCsv::Series& current,
                                                 const Analysis& analysis,
                                                 const Calibration& calibration) {
    LengthScale scale; // 0.075 length units a pixel
    std::ostringstream out;
    RecordsCsv::write(out, {}, current, scale, analysis, calibration);
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(fieldsOf(line));
    return lines;
}

// A frame with its origin at a picture point, its x axis pointing up on the screen and y up
// (so to the left): world x is 0.075 times the pixels above the origin, world y 0.075 times the
// pixels left of it; distances, lengths and strains come from those, angles count from the
// frame's x axis in its own sense.
TEST(RecordsCsvWorldTest, TheWorldColumnsFollowTheScaleTheAxisAndTheSenseOfY) {
    Calibration calibration;
    calibration.frame().setOrigin(Vector2D(100, 200));
    calibration.frame().setAxisAngle(90);
    calibration.frame().setYUp(true);
    Analysis analysis;
    analysis.setMeasures({Measure(Measure::Kind::Distance, 1, 2),
                          Measure(Measure::Kind::Strain, 1, 2),
                          Measure(Measure::Kind::Inclination, 1, 2)});
    const Point2D origin(100, 200);
    const RecordsCsv::Series current{pointsAt(0, {{1, Point2D(100, 180)}, {2, origin}}),
                                     pointsAt(1000000, {{1, Point2D(80, 200)}, {2, origin}}),
                                     pointsAt(2000000, {{1, Point2D(130, 240)}, {2, origin}})};
    const auto lines = worldLines(current, analysis, calibration);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{
                            "series", "record", "time stamp", "time [s]", "P1 x [px]", "P1 y [px]",
                            "P1 x [mm]", "P1 y [mm]", "P1 distance [mm]", "P2 x [px]", "P2 y [px]",
                            "P2 x [mm]", "P2 y [mm]", "P2 distance [mm]", "P1-P2 distance [px]",
                            "P1-P2 distance [mm]", "P1-P2 strain [µε]", "P1-P2 angle [°]"}));
    const std::vector<std::vector<std::string>> expected{
        {"100", "180", "1.5", "0", "0", "100", "200", "0", "0", "0", "20", "1.5", "0", "180"},
        {"80", "200", "0", "1.5", "2.1213", "100", "200", "0", "0", "0", "20", "1.5", "0", "270"},
        {"130", "240", "-3", "-2.25", "5.0312", "100", "200", "0", "0", "0", "50", "3.75",
         "1500000", "396.8699"}};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(std::vector<std::string>(lines[k + 1].begin() + 4, lines[k + 1].end()),
                  expected[k])
            << "record " << k + 1;
}

// An origin that follows P2: P1's world coordinates are its offset from P2 (y down, in the
// frame's unit), empty where P2 is missing; the measures need no origin and stay.
TEST(RecordsCsvWorldTest, AnOriginFollowingAPointMovesWithIt) {
    Calibration calibration;
    calibration.frame().setUnit("cm");
    calibration.frame().followPoint(2);
    Analysis analysis;
    analysis.setMeasures({Measure(Measure::Kind::Inclination, 2, 1)});
    const RecordsCsv::Series current{
        pointsAt(0, {{1, Point2D(130, 240)}, {2, Point2D(100, 200)}}),
        pointsAt(1000000, {{1, Point2D(150, 260)}}),
        pointsAt(2000000, {{1, Point2D(150, 260)}, {2, Point2D(110, 230)}})};
    const auto lines = worldLines(current, analysis, calibration);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0][6], "P1 x [cm]");
    EXPECT_EQ(lines[0][8], "P1 distance [cm]");
    EXPECT_EQ(lines[0][14], "P2-P1 angle [°]");
    const std::vector<std::vector<std::string>> expected{
        {"130", "240", "2.25", "3", "0", "100", "200", "0", "0", "0", "53.1301"},
        {"150", "260", "", "", "", "", "", "", "", "", ""},
        // P1 at 40, 30 pixels from P2: (3, 2.25), 0.75 from (2.25, 3); y down, so the angle
        // is clockwise as seen.
        {"150", "260", "3", "2.25", "1.0607", "110", "230", "0", "0", "0", "36.8699"}};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(std::vector<std::string>(lines[k + 1].begin() + 4, lines[k + 1].end()),
                  expected[k])
            << "record " << k + 1;
}

// With a lens model the positions are undistorted before the scale, the origin (a picture
// position, the picture's corner by default) as well; with a perspective too, the rectangle's
// corners give the plane's lengths.
TEST(RecordsCsvWorldTest, ALensAndAPerspectiveCorrectThePositions) {
    const CameraModel lens(500, 500, 320, 240, {-0.2, 0.05, 0.001, 0, 0}, cv::Size(640, 480));
    LengthScale scale;
    const Vector2D ideal[] = {Vector2D(40, 30), Vector2D(600, 450), Vector2D(330, 250)};
    RecordsCsv::Series series;
    for (int k = 0; k < 3; ++k) {
        const Vector2D seen = lens.distort(ideal[k]);
        series.push_back(pointsAt(k * 1000000, {{1, Point2D(seen[0], seen[1])}}));
    }
    Calibration calibration;
    calibration.setLens(lens);
    const RecordColumns columns = RecordsCsv::columns({}, series, Analysis(), calibration);
    EXPECT_STREQ(columns.getColumns()[RecordColumns::columnOf(columns.worldValue(0))].header,
                 "P1 x [length unit]");
    const std::vector<RecordRow> rows = RecordsCsv::rows({}, series, scale, columns);
    ASSERT_EQ(rows.size(), 3u);
    const Vector2D corner = lens.undistort(Vector2D(0, 0));
    for (int k = 0; k < 3; ++k) {
        const std::vector<double>& v = rows[k].values;
        EXPECT_NEAR(v[columns.worldValue(0)], (ideal[k][0] - corner[0]) * 0.075, 1e-6) << k;
        EXPECT_NEAR(v[columns.worldValue(0) + 1], (ideal[k][1] - corner[1]) * 0.075, 1e-6) << k;
        EXPECT_NEAR(rows[k].distance, (ideal[k] - ideal[0]).length() * 0.075, 1e-6) << k;
    }
    // A rectangle 20 x 10 length units seen as one of 200 x 100 ideal pixels.
    PlaneHomography::Corners corners;
    const Vector2D around[] = {Vector2D(100, 100), Vector2D(300, 100), Vector2D(300, 200),
                               Vector2D(100, 200)};
    for (int i = 0; i < 4; ++i)
        corners[i] = lens.distort(around[i]);
    calibration.setPlane(corners, 20, 10);
    calibration.frame().setOrigin(corners[0]);
    const Vector2D seen = lens.distort(Vector2D(250, 175));
    const RecordsCsv::Series one{pointsAt(0, {{1, Point2D(seen[0], seen[1])}}),
                                 pointsAt(1000000, {{1, Point2D(seen[0], seen[1])}})};
    const RecordColumns planeColumns = RecordsCsv::columns({}, one, Analysis(), calibration);
    const std::vector<RecordRow> onPlane = RecordsCsv::rows({}, one, scale, planeColumns);
    EXPECT_NEAR(onPlane[0].values[planeColumns.worldValue(0)], 15, 1e-6);
    EXPECT_NEAR(onPlane[0].values[planeColumns.worldValue(0) + 1], 7.5, 1e-6);
}

// The world coordinates' derivatives are in world units: with the frame's x up and y left,
// world vx is -0.075 times the pixel vy and world vy -0.075 times the pixel vx; the rows added a
// few at a time equal those of the whole series.
TEST(RecordsCsvWorldTest, WorldDerivativesAndTheIncrementalTailMatchTheWhole) {
    Calibration calibration;
    calibration.frame().followPoint(2);
    calibration.frame().setAxisAngle(90);
    calibration.frame().setYUp(true);
    Analysis analysis;
    analysis.setDerivativesEnabled(true);
    analysis.setMeasures(
        {Measure(Measure::Kind::Angle, 1, 2, 3), Measure(Measure::Kind::Distance, 1, 3)});
    LengthScale scale;
    RecordsCsv::Series series;
    long long t = 0;
    for (int k = 0; k < 60; ++k) {
        t += k == 30 ? 2000000 : (k < 5 ? 90000 : 40000 + (k % 4) * 7000);
        const double a = k * 0.3;
        series.push_back(pointsAt(t, {{1, Point2D(200 + std::cos(a) * 50, 200 + k * 2.0)},
                                      {2, Point2D(200, 200)},
                                      {3, Point2D(250, 200 + k * 0.5)}}));
    }
    const RecordColumns columns = RecordsCsv::columns({}, series, analysis, calibration);
    EXPECT_STREQ(columns.getColumns()[RecordColumns::columnOf(columns.worldDerivative(0))].header,
                 "P1 vx [mm/s]");
    EXPECT_STREQ(
        columns.getColumns()[RecordColumns::columnOf(columns.worldDerivative(0) + 4)].header,
        "P1 ay [mm/s²]");
    EXPECT_STREQ(columns.getColumns()[RecordColumns::columnOf(columns.measureDerivative(1))].header,
                 "P1-P3 distance d/dt [mm/s]");
    std::vector<RecordRow> grown;
    std::size_t size = 0;
    for (const std::size_t step : {2u, 1u, 3u, 5u, 1u, 7u, 11u, 1u, 29u}) {
        const std::size_t next = std::min(series.size(), size + step);
        const RecordsCsv::Series part(series.begin(), series.begin() + next);
        const std::size_t changed = RecordsCsv::addRows(grown, 1, part, size, scale, columns);
        EXPECT_LE(changed, size);
        size = next;
        const std::vector<RecordRow> whole = RecordsCsv::rows({}, part, scale, columns);
        ASSERT_EQ(grown.size(), whole.size());
        for (std::size_t k = 0; k < whole.size(); ++k)
            for (std::size_t v = 0; v < whole[k].values.size(); ++v) {
                const double a = grown[k].values[v], b = whole[k].values[v];
                ASSERT_TRUE((std::isnan(a) && std::isnan(b)) || a == b)
                    << "size " << size << " row " << k << " value " << v;
            }
    }
    std::size_t derived = 0;
    for (const RecordRow& row : grown) {
        const std::vector<double>& v = row.values;
        const std::size_t pixel = columns.pointDerivative(0);
        const std::size_t world = columns.worldDerivative(0);
        if (std::isnan(v[pixel]))
            continue;
        ++derived;
        EXPECT_NEAR(v[world], -0.075 * v[pixel + 1], 1e-9);
        EXPECT_NEAR(v[world + 1], -0.075 * v[pixel], 1e-9);
        EXPECT_NEAR(v[world + 3], -0.075 * v[pixel + 4], 1e-7);
    }
    EXPECT_GT(derived, 40u);
}

} // namespace
