/*
 * Drives a Recording over data sources whose points the tests move by hand, and checks when a
 * Record is added, how series begin and end, and what reaches archives, picture files and the
 * journal. A test seeds a series with setPoint, then runs frames through step or frame, which move
 * the time on and tell whether the series grew. A Record needs both enough time and enough
 * movement, so a test of one makes sure the other cannot decide. Times come from the frame where
 * it carries one and otherwise from the fixture's clock, so they must be set before setPoint.
 * Starting or ending a series keeps one of two or more Records and drops a single seed, while
 * reset forgets everything.
 */
#include "process/records/Recording.h"

#include "ArchiveTesting.h"
#include "MessageCapture.h"
#include "MovablePoint.h"
#include "MovablePoints.h"
#include "PictureTesting.h"
#include "RecordJournalTesting.h"
#include "TempDirectory.h"
#include "TestHost.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "imaging/Serialization.h"
#include "process/records/RecordJournal.h"
#include "process/records/RecordJournalRecovery.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using archive_testing::childNames;
using archive_testing::Kind;
using archive_testing::parseXml;
using boost::posix_time::ptime;
using boost::posix_time::seconds;
using boost::posix_time::time_from_string;
using picture_testing::smoothTexture;

namespace {

// Writes the Recording as the program does: the data source's class registered first.
std::string save(Recording& recording, Kind kind = Kind::Xml) {
    return archive_testing::write(
        kind, [&recording](boost::archive::polymorphic_oarchive& archive) {
            // The Recording stores its source through a base class pointer, so Boost must know the
            // concrete class before that pointer is written. Class ids are given out in order of
            // registration, so load has to register the same classes in the same order.
            archive.register_type<MovablePoint>();
            archive << boost::serialization::make_nvp("Recording", recording);
        });
}

// Reads into an existing Recording, and errors from the archive pass through to the caller. A data
// source created on the way is not freed by the Recording, so a test that loads one calls
// takeDataSource afterwards, even when the load threw.
void load(Recording& recording, const std::string& text, Kind kind = Kind::Xml) {
    archive_testing::read(kind, text, [&recording](boost::archive::polymorphic_iarchive& archive) {
        archive.register_type<MovablePoint>();
        archive >> boost::serialization::make_nvp("Recording", recording);
    });
}

// Loading makes the data source anew; the test owns it.
std::unique_ptr<Process> takeDataSource(Recording& recording) {
    // The Recording keeps its pointer to the source. Once the returned owner is gone, the
    // Recording may still be asked for its settings and series but must not process a frame or set
    // a point.
    return std::unique_ptr<Process>(recording.getNext());
}

// A Recording on a movable point, a host holding the current frame (the Recording's source
// frame) and a clock the test sets.
class RecordingTest : public testing::Test {
protected:
    // The picture is swapped into the host before the host serves the Recording, so the first
    // setPoint already finds a frame with pixels. That frame has no time of its own, which makes
    // the seed take the clock's time.
    RecordingTest() {
        Image picture = smoothTexture(0);
        host.image.swap(picture);
        host.serve(recording);
    }

    // Advances the clock, moves the point and runs a frame; true when a Record was added.
    bool step(int secondsLater, double dx = 10, double dy = 0) {
        // Only the growth of the current series is compared, so the result holds for a frame that
        // leaves the series in place. The size is taken before the frame runs, since process
        // returns nothing that tells whether it recorded.
        const std::size_t before = recording.getCurrentSeries().size();
        now += seconds(secondsLater);
        source.moveBy(dx, dy);
        // The frame is built from the host's image and takes over its time as well as its pixels.
        // While that time is unset, a Record gets the value of now, which is why now is advanced
        // first.
        Image frame(host.image);
        recording.process(frame);
        return recording.getCurrentSeries().size() > before;
    }
    // A step long enough for any period the tests use: adds one Record, 10 px to the right.
    void recordOne() { ASSERT_TRUE(step(1000)); }
    // The start value (-1, -1) is one the tests do not expect back, so a getPoint that reports
    // success without writing the point shows up in the comparison.
    Point2D currentPoint() {
        Point2D p(-1, -1);
        EXPECT_TRUE(recording.getPoint(p));
        return p;
    }

    // The order of these members matters. The clock's function reads now, and the Recording takes
    // the address of source, so both must be built earlier and outlive their user; members are
    // destroyed in reverse order.
    ptime now = time_from_string("2005-08-16 11:23:07");
    Record::ClockOverride clock{[this] { return now; }};
    TestHost host;
    MovablePoint source;
    Recording recording{&source};
};

} // namespace

TEST_F(RecordingTest, Defaults) {
    EXPECT_EQ(recording.getName(), "Recording");
    EXPECT_EQ(recording.getNext(), &source);
    EXPECT_FALSE(recording.isImageRecordingEnabled());
    EXPECT_EQ(recording.getPixelDistThreshold(), 0u);
    // One Record per 30 s. As a whole-second period must be passed and not just reached, a clock
    // of whole seconds records 31 s after the last Record.
    EXPECT_EQ(recording.getRecordingFrequency(), 1.0 / 30);
    EXPECT_EQ(recording.getRecordingDir(), ".");
    EXPECT_EQ(recording.getRecordingType(), "jpg");
    EXPECT_EQ(recording.getRecordCount(), 0u);
}

// The frame still has to reach the source when no series is in progress, or the rest of the chain
// would stand still until a point is picked. A failed getPoint leaves its argument as it was, here
// (7, 8).
TEST_F(RecordingTest, IdleRecordingAddsNothingButForwardsTheFrame) {
    EXPECT_FALSE(step(100));
    EXPECT_EQ(source.frames, 1);
    Point2D p(7, 8);
    EXPECT_FALSE(recording.getPoint(p));
    EXPECT_TRUE(recording.getCurrentSeries().empty());
    EXPECT_EQ(p.getX(), 7);
    EXPECT_EQ(p.getY(), 8);
}

TEST_F(RecordingTest, SetPointSeedsASeriesOfOneAndTheDataSource) {
    recording.setPoint(Point2D(12.5, -3.25));
    // setPoint hands the point on to the source as well as storing it, exactly once. The source's
    // own point is compared next, so that both sides start from the same place.
    EXPECT_EQ(source.pointsSet, 1);
    EXPECT_EQ(source.point.getX(), 12.5);
    const Point2D p = currentPoint();
    EXPECT_EQ(p.getX(), 12.5);
    EXPECT_EQ(p.getY(), -3.25);
    EXPECT_EQ(recording.getCurrentSeries().size(), 1u);
    EXPECT_EQ(recording.getCurrentSeries().front().getTimeStamp(), "20050816T112307");
    // A seeded series counts as nothing to save.
    EXPECT_EQ(recording.getRecordCount(), 0u);
}

TEST_F(RecordingTest, NewestAndOldestRecords) {
    recording.setPoint(Point2D(1, 2));
    recordOne();
    recordOne();
    // The seed counts once the series has a second Record: one seed and two steps give 3, whereas
    // a lone seed gives 0. Each step moves 10 px to the right, so x goes 1, 11, 21.
    EXPECT_EQ(recording.getRecordCount(), 3u);
    EXPECT_EQ(currentPoint().getX(), 21);
    ASSERT_FALSE(recording.getCurrentSeries().empty());
    const Point2D& first = recording.getCurrentSeries().front().getPoint();
    EXPECT_EQ(first.getX(), 1);
    EXPECT_EQ(first.getY(), 2);
}

TEST_F(RecordingTest, SetPointDropsASeriesOfOne) {
    recording.setPoint(Point2D(1, 1));
    recording.setPoint(Point2D(2, 2));
    EXPECT_TRUE(recording.getFinishedSeries().empty());
    EXPECT_EQ(recording.getCurrentSeries().size(), 1u);
    EXPECT_EQ(currentPoint().getX(), 2);
}

// The second setPoint moves the series of two to the finished list before it seeds the next one.
// The count then falls back to 0, because it looks at the series in progress alone and that one is
// a lone seed.
TEST_F(RecordingTest, SetPointKeepsASeriesOfTwo) {
    recording.setPoint(Point2D(1, 1));
    recordOne();
    recording.setPoint(Point2D(5, 5));
    ASSERT_EQ(recording.getFinishedSeries().size(), 1u);
    EXPECT_EQ(recording.getFinishedSeries()[0].size(), 2u);
    EXPECT_EQ(recording.getFinishedSeries()[0][1].getPoint().getX(), 11);
    EXPECT_EQ(recording.getRecordCount(), 0u);
    EXPECT_EQ(currentPoint().getX(), 5);
}

TEST_F(RecordingTest, WithoutDataSourceSetPointAndProcessChangeNothing) {
    recording.setPoint(Point2D(1, 1));
    recordOne();
    recording.setDataSource(nullptr);
    recording.setPoint(Point2D(9, 9));
    // The step moves the test's source on to x = 21, but the Recording no longer asks it, so the
    // newest point stays at 11. The earlier setPoint must not have closed the series either, as no
    // new one could have been started.
    EXPECT_FALSE(step(100));
    EXPECT_EQ(recording.getRecordCount(), 2u);
    EXPECT_TRUE(recording.getFinishedSeries().empty());
    EXPECT_EQ(currentPoint().getX(), 11);
    EXPECT_EQ(source.pointsSet, 1);
}

TEST_F(RecordingTest, FrameWithoutPixelsOrSourceWithoutPointAddsNothing) {
    recording.setPoint(Point2D(1, 1));
    // Time and distance are both far enough for a Record, which leaves the missing pixels as the
    // sole reason for adding none. The same holds for the source without a point below.
    now += seconds(100);
    source.moveBy(10, 0);
    Image empty;
    recording.process(empty);
    EXPECT_EQ(recording.getCurrentSeries().size(), 1u);

    MovablePoint pointless;
    recording.setDataSource(&pointless);
    EXPECT_FALSE(step(100));
}

TEST_F(RecordingTest, ResetForgetsBothSeriesAndKeepsTheSettings) {
    recording.setPixelDistThreshold(4);
    recording.setPoint(Point2D(1, 1));
    recordOne();
    // This setPoint finishes the first series and begins another, so both the finished list and
    // the current series hold something when reset is called.
    recording.setPoint(Point2D(1, 1));
    recordOne();
    recording.reset();
    EXPECT_TRUE(recording.getCurrentSeries().empty());
    EXPECT_TRUE(recording.getFinishedSeries().empty());
    EXPECT_EQ(recording.getPixelDistThreshold(), 4u);
    EXPECT_EQ(recording.getNext(), &source);
}

// A frequency and the gap it must give on a clock of whole seconds. 0.4 Hz is a period of 2.5 s,
// rounded up to 3; 0.5 Hz is exactly 2 s, which has to be passed, so the gap is 3 as well.
struct PeriodCase {
    double frequency;
    // Seconds between successive Records when the clock moves on by whole seconds: a whole
    // period plus one, as a Record must come strictly after it; another period rounded up.
    int gap;
};

// GoogleTest finds this overload through the type's namespace and uses it to name the parameter in
// its output. Without it the raw bytes of the struct would be printed.
void PrintTo(const PeriodCase& c, std::ostream* os) {
    *os << c.frequency << " Hz";
}

class RecordingPeriodTest : public RecordingTest, public testing::WithParamInterface<PeriodCase> {};

TEST_P(RecordingPeriodTest, OnAClockOfWholeSecondsRecordsAreTheFirstSecondsPastThePeriodApart) {
    recording.setRecordingFrequency(GetParam().frequency);
    recording.setPoint(Point2D(0, 0));
    // Long enough for three gaps.
    const int span = 3 * GetParam().gap + 10;
    // Both steps of a round move the point by 10 px, so the distance threshold of 0 is passed on
    // every frame and only the period can hold a Record back.
    for (int s = 0; s < span; ++s) {
        step(1);
        // A second frame in the same clock second never records.
        EXPECT_FALSE(step(0));
    }
    const Recording::Series& series = recording.getCurrentSeries();
    // The 1 is the seed, and the integer division counts the whole gaps that fit in. A gap of 31
    // gives a span of 103 s and 3 further Records, so 4; a gap of 1 gives 13 s and 14 Records.
    ASSERT_EQ(series.size(), static_cast<std::size_t>(1 + span / GetParam().gap));
    for (std::size_t i = 1; i < series.size(); ++i)
        EXPECT_EQ((series[i].getTime() - series[i - 1].getTime()).total_seconds(), GetParam().gap)
            << "Record " << i;
}

// The last case has a period a hair under 8 s, so an exact comparison would record at 8 s already.
// The expected gap of 9 demands that it counts as a whole 8 s, just as 0.125 Hz itself would.
INSTANTIATE_TEST_SUITE_P(Frequencies, RecordingPeriodTest,
                         testing::Values(PeriodCase{1.0 / 30, 31}, PeriodCase{1, 2},
                                         PeriodCase{2, 1}, PeriodCase{0.4, 3},
                                         PeriodCase{1.0 / 900, 901}, PeriodCase{0.5, 3},
                                         // A delay of 0.35 min, 21 s.
                                         PeriodCase{(1.0 / 60) / 0.35, 22},
                                         // 0.125 Hz as the dialog's delay text gives it back.
                                         PeriodCase{0.12500000000000003, 9}));

TEST_F(RecordingTest, RecordsAtTheFirstSecondStrictlyAfterThePeriod) {
    // 0.4 Hz: 1 / 0.4 = 2.5 s, first reached at 3 s.
    recording.setRecordingFrequency(0.4);
    recording.setPoint(Point2D(0, 0));
    EXPECT_FALSE(step(1));
    EXPECT_FALSE(step(1));
    EXPECT_TRUE(step(1));
}

// Seconds from the seed: a Record at 2, then the clock goes back to -3598 and forward to 3. That
// is 1 s after the newest Record, the period itself and so not enough; at 4 the distance is 2 s
// and a Record is added. A negative time difference must count as too early.
TEST_F(RecordingTest, AfterTheClockIsSetBackNothingIsRecordedUntilItPassesTheNewestRecord) {
    recording.setRecordingFrequency(1);
    recording.setPoint(Point2D(0, 0));
    EXPECT_TRUE(step(2));
    EXPECT_FALSE(step(-3600));
    EXPECT_FALSE(step(3601));
    EXPECT_TRUE(step(1));
}

// A threshold in pixels, a move away from the point last recorded, and whether that move is far
// enough for a Record.
struct DistanceCase {
    std::uint32_t threshold;
    double dx;
    double dy;
    bool records;
};

void PrintTo(const DistanceCase& c, std::ostream* os) {
    *os << "threshold " << c.threshold << ", move (" << c.dx << ", " << c.dy << ")";
}

class RecordingDistanceTest : public RecordingTest,
                              public testing::WithParamInterface<DistanceCase> {};

// The distance is the straight line, not the larger of the two axes: (-2.2, 2.2) is about 3.11 px
// and passes a threshold of 3. A move equal to the threshold adds nothing, so with 0 a resting
// point is not recorded but a move of 1e-9 px is. The 100 s step keeps the period out of it.
TEST_P(RecordingDistanceTest, RecordsOnlyMovesFartherThanTheThreshold) {
    recording.setPixelDistThreshold(GetParam().threshold);
    recording.setPoint(Point2D(100, 100));
    EXPECT_EQ(step(100, GetParam().dx, GetParam().dy), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, RecordingDistanceTest,
    testing::Values(DistanceCase{3, 3, 0, false}, DistanceCase{3, 3.01, 0, true},
                    DistanceCase{3, 0, -3, false}, DistanceCase{3, -2.2, 2.2, true},
                    DistanceCase{0, 0, 0, false}, DistanceCase{0, 1e-9, 0, true},
                    DistanceCase{100, 99.9, 0, false}));

class RecordingFrequencyErrorTest : public RecordingTest,
                                    public testing::WithParamInterface<double> {};

// The setter refuses a frequency that is not above 0, so no such frequency reaches a frame.
TEST_P(RecordingFrequencyErrorTest, InvalidFrequencyIsRefusedBySetter) {
    try {
        recording.setRecordingFrequency(GetParam());
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Recording - Frequency out of range");
    }
    // A refused value must leave the former frequency in force. The step afterwards shows that the
    // Recording still works with it, as 100 s is well past 30 s.
    EXPECT_EQ(recording.getRecordingFrequency(), 1.0 / 30);
    recording.setPoint(Point2D(0, 0));
    EXPECT_TRUE(step(100));
}

// NaN is listed because each ordered comparison with it is false: a check for values at or below 0
// would let it through, while a check that the value is above 0 refuses it.
INSTANTIATE_TEST_SUITE_P(NotAboveZero, RecordingFrequencyErrorTest,
                         testing::Values(0.0, -1.0, std::numeric_limits<double>::quiet_NaN()));

// The period is 1,000,000,000 s and the step is exactly that long, so it is reached but not
// passed. In microseconds it is 1e15, far beyond 32 bits, so the period needs a wide type all the
// way.
TEST_F(RecordingTest, TinyFrequencyNeverRecordsAgain) {
    recording.setRecordingFrequency(1e-9);
    recording.setPoint(Point2D(0, 0));
    EXPECT_FALSE(step(1000000000));
}

// Frames of a video: every frame carries the start plus index / rate, to the microsecond, as
// the video source gives them.
class RecordingFrameTimeTest : public RecordingTest {
protected:
    static constexpr const char* startText = "2026-12-21 13:00:00";

    // Processes frame index of a video at the rate, moved on by 10 px; true when it recorded.
    bool frame(long index, double framesPerSecond) {
        const std::size_t before = recording.getCurrentSeries().size();
        source.moveBy(10, 0);
        Image picture(host.image);
        // Each time is worked out from the index and then rounded, so rounding errors do not add
        // up over a long video. At 30000 / 1001 fps frames 1 and 2 lie at 33367 and 66733 µs,
        // which makes the gaps between frames differ by a microsecond.
        picture.setTime(
            start + boost::posix_time::microseconds(std::llround(index / framesPerSecond * 1e6)));
        recording.process(picture);
        return recording.getCurrentSeries().size() > before;
    }
    // Seeds the series on frame 0, as a click on the first frame.
    void seed() {
        // The seed takes its time from the host's image, so the time has to be there before
        // setPoint is called.
        host.image.setTime(start);
        recording.setPoint(Point2D(0, 0));
    }

    ptime start = time_from_string(startText);
};

TEST_F(RecordingFrameTimeTest, RecordsAreStampedWithTheFramesTimeNotTheClock) {
    recording.setRecordingFrequency(25);
    seed();
    // The clock runs on as it likes: slow processing takes seconds per frame.
    for (long k = 1; k <= 5; ++k) {
        // The clock is in another year and runs 7 s a frame, so a Record that took its time from
        // it would fail both the stamps and the exact 40 ms spacing checked below.
        now += seconds(7);
        ASSERT_TRUE(frame(k, 25)) << "frame " << k;
    }
    const Recording::Series& series = recording.getCurrentSeries();
    ASSERT_EQ(series.size(), 6u);
    // A time on a whole second is written without a fraction, and one between seconds with six
    // digits. These stamps also begin the names of the picture files, so their form matters
    // outside the Record.
    EXPECT_EQ(series[0].getTimeStamp(), "20261221T130000");
    EXPECT_EQ(series[1].getTimeStamp(), "20261221T130000.040000");
    for (long k = 0; k < 6; ++k)
        EXPECT_EQ((series[k].getTime() - start).total_microseconds(), k * 40000);
}

TEST_F(RecordingFrameTimeTest, AStillPictureWithoutATimeTakesTheClock) {
    recording.setRecordingFrequency(2);
    // The seed takes the frame's time, and the frames after it take the clock's. With both at the
    // same moment the elapsed time starts at 0; with the clock left in its earlier year, the later
    // frames would lie before the seed and add nothing.
    now = start;
    seed();
    host.image.setTime(ptime());
    EXPECT_FALSE(step(0));
    EXPECT_TRUE(step(1));
    EXPECT_EQ(recording.getCurrentSeries().back().getTime(), now);
}

// A video's frame rate, the recording frequency, and the number of frames expected between two
// Records.
struct FrameRateCase {
    double framesPerSecond;
    double frequency;
    // Frames from one Record to the next.
    int gap;
};

void PrintTo(const FrameRateCase& c, std::ostream* os) {
    *os << c.frequency << " Hz on " << c.framesPerSecond << " fps";
}

class RecordingFrameRateTest : public RecordingFrameTimeTest,
                               public testing::WithParamInterface<FrameRateCase> {};

TEST_P(RecordingFrameRateTest, ThePeriodIsMeasuredInTheFramesTimeToTheMicrosecond) {
    recording.setRecordingFrequency(GetParam().frequency);
    seed();
    constexpr long frames = 200;
    std::vector<long> recorded{0};
    for (long k = 1; k <= frames; ++k)
        if (frame(k, GetParam().framesPerSecond))
            recorded.push_back(k);
    // At least two gaps must exist, or the loop below could pass without having compared much.
    // Frame 0 is in the list from the start, as the seed is its Record.
    ASSERT_GE(recorded.size(), 3u);
    for (std::size_t i = 1; i < recorded.size(); ++i)
        EXPECT_EQ(recorded[i] - recorded[i - 1], GetParam().gap) << "Record " << i;
    // The total also catches a stop before the end of the video, which equal gaps alone would not
    // show. A gap of 26 fits 7 times into 200 frames, so 8 Records with the seed.
    EXPECT_EQ(recorded.size(), std::size_t(1 + frames / GetParam().gap));
}

// A period with a fraction of a second need only be reached: at 25 fps and 12.5 Hz, frame 2 lies
// at exactly 80 ms and is recorded. At 30000 / 1001 fps the period is about 33366.67 µs while some
// frames are 33366 µs apart, so the comparison must forgive that microsecond or it would skip
// frames.
INSTANTIATE_TEST_SUITE_P(Rates, RecordingFrameRateTest,
                         testing::Values(FrameRateCase{25, 25, 1}, FrameRateCase{30, 30, 1},
                                         FrameRateCase{30000.0 / 1001, 30000.0 / 1001, 1},
                                         FrameRateCase{25, 12.5, 2},
                                         // 0.5 s: first reached at 13 frames (0.52 s).
                                         FrameRateCase{25, 2, 13},
                                         // A whole second must be passed: 26 frames (1.04 s).
                                         FrameRateCase{25, 1, 26}, FrameRateCase{50, 25, 2}));

TEST_F(RecordingFrameTimeTest, TheSeedTakesTheTimeOfTheHostsFrame) {
    host.image.setTime(start + boost::posix_time::milliseconds(4920));
    recording.setPoint(Point2D(3, 4));
    EXPECT_EQ(recording.getCurrentSeries().front().getTimeStamp(), "20261221T130004.920000");
}

TEST_F(RecordingTest, EndingTheSeriesKeepsItAndLeavesNothingFollowed) {
    recording.setRecordingFrequency(2);
    recording.setPoint(Point2D(0, 0));
    recordOne();
    recording.endSeries();
    EXPECT_TRUE(recording.getCurrentSeries().empty());
    ASSERT_EQ(recording.getFinishedSeries().size(), 1u);
    EXPECT_EQ(recording.getFinishedSeries()[0].size(), 2u);
    // Ending the series also resets the source, so that it stops following the point. Otherwise
    // getPoint and the next frames would have nothing to record into while the source went on
    // working.
    EXPECT_EQ(source.resets, 1);
    Point2D point;
    EXPECT_FALSE(recording.getPoint(point));
    EXPECT_FALSE(step(1000));
    // A series of one is dropped, as setPoint drops it.
    recording.setPoint(Point2D(5, 5));
    recording.endSeries();
    EXPECT_EQ(recording.getFinishedSeries().size(), 1u);
}

TEST_F(RecordingTest, XmlFormInOrder) {
    recording.setPoint(Point2D(1, 1));
    recordOne();
    const auto tree = parseXml(save(recording));
    const auto& item = tree.get_child("boost_serialization.Recording");
    // The list fixes the stored form, including the spelling TresholdPixelDist2D. A Boost archive
    // is read back in the order in which it was written, so moving or renaming an item would keep
    // stored projects from loading.
    EXPECT_EQ(childNames(item),
              (std::vector<std::string>{"PointSource", "DataSource", "Records",
                                        "ImageRecordingEnabled", "TresholdPixelDist2D",
                                        "RecordingFrequency", "RecordingType", "RecordingDir"}));
    EXPECT_EQ(item.get<std::string>("PointSource.Process.Name"), "Recording");
    EXPECT_EQ(item.get<std::string>("DataSource.PointSource.Process.Name"), "Movable");
    // The series was still in progress when it was saved, yet it is stored like a finished one:
    // one series of two Records.
    EXPECT_EQ(item.get<int>("Records.count"), 1);
    EXPECT_EQ(item.get<int>("Records.item.count"), 2);
    EXPECT_EQ(item.get<int>("ImageRecordingEnabled"), 0);
    EXPECT_EQ(item.get<unsigned>("TresholdPixelDist2D"), 0u);
    EXPECT_EQ(item.get<double>("RecordingFrequency"), 1.0 / 30);
    EXPECT_EQ(item.get<std::string>("RecordingType"), "jpg");
    EXPECT_EQ(item.get<std::string>("RecordingDir"), ".");
}

// A save during a run must not end the run: the series in progress is stored as it stands, goes
// on in memory, and a later save stores it longer, once.
TEST_F(RecordingTest, SavingTwiceDuringARecordingStoresOneGrowingSeries) {
    recording.setPoint(Point2D(0, 0));
    recordOne();
    recording.setPoint(Point2D(1, 1));
    for (int i = 0; i < 3; ++i)
        recordOne();
    ASSERT_EQ(recording.getRecordCount(), 4u);
    // The series has the seed and three Records at the first save. Two more steps after it make 6
    // for the second save, which must again find two series and not a further copy of the growing
    // one.
    for (unsigned expected : {4u, 6u}) {
        const auto tree = parseXml(save(recording));
        const auto& records = tree.get_child("boost_serialization.Recording.Records");
        EXPECT_EQ(records.get<int>("count"), 2) << expected;
        std::vector<unsigned> sizes;
        // The children of Records include bookkeeping such as the count, so only those named item
        // stand for a series.
        for (const auto& item : records)
            if (item.first == "item")
                sizes.push_back(item.second.get<unsigned>("count"));
        EXPECT_EQ(sizes, (std::vector<unsigned>{2u, expected}));
        // The series goes on: the point is still followed and recorded.
        EXPECT_EQ(recording.getRecordCount(), expected);
        EXPECT_EQ(recording.getFinishedSeries().size(), 1u);
        EXPECT_TRUE(step(100));
        EXPECT_TRUE(step(100));
    }
}

TEST_F(RecordingTest, SavingLeavesOutASeriesOfOneAndKeepsIt) {
    recording.setPoint(Point2D(1, 1));
    const auto tree = parseXml(save(recording));
    EXPECT_EQ(tree.get<int>("boost_serialization.Recording.Records.count"), 0);
    EXPECT_EQ(recording.getCurrentSeries().size(), 1u);
    EXPECT_TRUE(step(100));
}

class RecordingArchiveTest : public RecordingTest, public testing::WithParamInterface<Kind> {};

TEST_P(RecordingArchiveTest, RoundTripRestoresSettingsRecordsAndANewDataSource) {
    // The marker differs from what a new source is expected to hold, so finding 7 after loading
    // proves that the source's own data was stored and not merely its class.
    source.marker = 7;
    recording.setRecordingFrequency(0.25);
    recording.setRecordingType("png");
    recording.setRecordingDir("runs/day one");
    recording.setPoint(Point2D(1.5, 2.5));
    recordOne();
    recording.setPoint(Point2D(3, 4));
    recordOne();
    recordOne();
    // Switched on only after the last frame, so the setting is stored as true while no picture is
    // written into the directory named above.
    recording.setImageRecordingEnabled(true);
    recording.setPixelDistThreshold(42);
    const std::string saved = save(recording, GetParam());

    Recording loaded;
    MovablePoint other;
    // The target begins with another source and a series of its own. Loading must replace the
    // pointer without deleting the old source, which lives on the stack here, and must leave the
    // series with the point at x = 8 alone.
    loaded.setDataSource(&other);
    loaded.setPoint(Point2D(8, 8));
    load(loaded, saved, GetParam());
    const std::unique_ptr<Process> created = takeDataSource(loaded);
    ASSERT_NE(created, nullptr);
    EXPECT_NE(created.get(), &source);
    EXPECT_NE(created.get(), &other);
    ASSERT_NE(dynamic_cast<MovablePoint*>(created.get()), nullptr);
    EXPECT_EQ(dynamic_cast<MovablePoint&>(*created).marker, 7);
    EXPECT_EQ(loaded.getPixelDistThreshold(), 42u);
    EXPECT_EQ(loaded.getRecordingFrequency(), 0.25);
    EXPECT_TRUE(loaded.isImageRecordingEnabled());
    EXPECT_EQ(loaded.getRecordingType(), "png");
    EXPECT_EQ(loaded.getRecordingDir(), "runs/day one");
    // The finished series, then the one in progress.
    Recording::SeriesList expected = recording.getFinishedSeries();
    expected.push_back(recording.getCurrentSeries());
    const Recording::SeriesList& got = loaded.getFinishedSeries();
    ASSERT_EQ(got.size(), 2u);
    for (std::size_t s = 0; s < got.size(); ++s) {
        ASSERT_EQ(got[s].size(), expected[s].size());
        for (std::size_t r = 0; r < got[s].size(); ++r) {
            EXPECT_EQ(got[s][r].getTimeStamp(), expected[s][r].getTimeStamp());
            EXPECT_EQ(got[s][r].getPoint().getX(), expected[s][r].getPoint().getX());
            EXPECT_EQ(got[s][r].getPoint().getY(), expected[s][r].getPoint().getY());
        }
    }
    // The series in progress is not touched by loading.
    ASSERT_EQ(loaded.getCurrentSeries().size(), 1u);
    EXPECT_EQ(loaded.getCurrentSeries()[0].getPoint().getX(), 8);
}

TEST_P(RecordingArchiveTest, NullDataSourceRoundTrips) {
    Recording alone;
    const std::string saved = save(alone, GetParam());
    // The target starts with a source, so the null pointer found afterwards has to come from the
    // archive.
    Recording loaded(&source);
    load(loaded, saved, GetParam());
    EXPECT_EQ(loaded.getNext(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, RecordingArchiveTest,
                         testing::ValuesIn(archive_testing::allKinds), archive_testing::kindName);

class RecordingTypeTest : public RecordingTest, public testing::WithParamInterface<const char*> {};

// Puts the bad type into a stored project by replacing the text of one item, since the setter
// would not let it be saved. The assertion on the search comes first, because replacing at a
// position not found would throw an unrelated error.
TEST_P(RecordingTypeTest, ProjectWithAnUnsafeTypeIsRefused) {
    std::string text = save(recording);
    const std::string stored = "<RecordingType>jpg</RecordingType>";
    ASSERT_NE(text.find(stored), std::string::npos);
    text.replace(text.find(stored), stored.size(),
                 std::string("<RecordingType>") + GetParam() + "</RecordingType>");
    Recording loaded;
    try {
        load(loaded, text);
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Recording::serialize - Invalid recording type");
    }
    // The source is stored ahead of the type, so it has already been created when the type is
    // refused. The owner returned here is a temporary and frees it at once.
    takeDataSource(loaded);
    EXPECT_EQ(loaded.getRecordingType(), "jpg");
    // The setter and the archive apply the same rule with different errors. std::domain_error is a
    // logic error and not a runtime_error, so loading has to turn it into the error caught above.
    EXPECT_THROW(recording.setRecordingType(GetParam()), std::domain_error);
}

// The type becomes the ending of a file name, so separators, dots and blanks are refused, as are
// backslashes and bytes outside ASCII. Such an ending could lead out of the recording directory or
// change the file's real ending.
INSTANTIATE_TEST_SUITE_P(Unsafe, RecordingTypeTest,
                         testing::Values("", "/", "..", "../jpg", "jpg/x", "jp.g", "a b", "jpg\\x",
                                         "\xc3\xa9"));

// Each type goes through both the setter and the archive and must come back with its case
// unchanged. takeDataSource frees the source that each load creates.
TEST_F(RecordingTest, PlainTypesAreAccepted) {
    for (const char* type : {"png", "AVI", "jpeg2000", "x"}) {
        recording.setRecordingType(type);
        Recording loaded;
        load(loaded, save(recording));
        takeDataSource(loaded);
        EXPECT_EQ(loaded.getRecordingType(), type);
    }
}

// Image recording into a fresh directory.
class RecordingImageTest : public RecordingTest {
protected:
    void SetUp() override {
        recording.setRecordingDir(directory.path().string());
        recording.setImageRecordingEnabled(true);
    }

    // Puts a new texture into the host and steps until it is recorded; returns the texture.
    cv::Mat recordTexture(int index) {
        // A different picture for each Record lets a test tell which frame ended up in which file.
        // The returned pixels are a clone, so they do not depend on the host's image, which the
        // next call replaces.
        Image picture = smoothTexture(index);
        host.image.swap(picture);
        recordOne();
        return host.image.get().clone();
    }
    // The first Record's stamp begins the names of the series' files. Read it while the series is
    // in progress: after the next setPoint it would belong to the new series, and an empty series
    // has no front.
    std::string stamp() const { return recording.getCurrentSeries().front().getTimeStamp(); }
    std::string pictureName(const std::string& first, int number, const std::string& type) {
        char digits[16];
        // Number 1 becomes "_000001." in front of the type. Larger numbers simply grow past six
        // digits, and the longest int still fits into the 16 bytes.
        std::snprintf(digits, sizeof digits, "_%06d.", number);
        return directory.path(first + digits + type);
    }
    // The frames of an avi, in order.
    std::vector<cv::Mat> videoFrames(const std::string& first) const {
        // The backend is named so that reading does not depend on which one OpenCV would pick. A
        // file that cannot be opened gives an empty list, which then fails the caller's count.
        cv::VideoCapture video(directory.path(first + ".avi"), cv::CAP_FFMPEG);
        std::vector<cv::Mat> frames;
        // The same Mat is read into each time, so without the clone the collected frames could
        // share one buffer and all show the last picture.
        for (cv::Mat frame; video.read(frame);)
            frames.push_back(frame.clone());
        return frames;
    }

    TempDirectory directory{"odrel-recording"};
};

// One file type with the number of Records in the series. The tolerance allows for the losses of
// jpg and avi, while png must give back the exact pixels.
struct SeriesCase {
    const char* type;
    int records;
    double tolerance; // mean absolute difference; 0 for lossless types
};

void PrintTo(const SeriesCase& c, std::ostream* os) {
    *os << c.records << " x " << c.type;
}

class RecordingSeriesTest : public RecordingImageTest,
                            public testing::WithParamInterface<SeriesCase> {};

// Record 1 has no frame of its own: frames 1 and 2 are both the image of Record 2.
TEST_P(RecordingSeriesTest, SeriesOfNRecordsLeavesExactlyNFrames) {
    const std::string type = GetParam().type;
    const int n = GetParam().records;
    recording.setRecordingType(type);
    recording.setPoint(Point2D(0, 0));
    const std::string first = stamp();
    std::vector<cv::Mat> expected;
    for (int i = 2; i <= n; ++i) {
        const cv::Mat frame = recordTexture(i);
        // The image of Record 2 is expected twice. For three Records the list is texture 2,
        // texture 2, texture 3, which is as many frames as Records.
        if (i == 2)
            expected.push_back(frame);
        expected.push_back(frame);
    }
    // Closing the series completes its files.
    recording.setPoint(Point2D(0, 0));

    std::vector<cv::Mat> read;
    std::set<std::string> names;
    if (type == "avi") {
        names.insert(first + ".avi");
        read = videoFrames(first);
    } else {
        for (int k = 1; k <= n; ++k) {
            names.insert(fs::path(pictureName(first, k, type)).filename().string());
            // A missing or unreadable picture comes back as an empty Mat and does not throw; the
            // comparison of sizes below then reports it.
            read.push_back(cv::imread(pictureName(first, k, type), cv::IMREAD_COLOR));
        }
    }
    // The whole content of the directory is compared, so a leftover or temporary file fails the
    // test just as a missing one does.
    EXPECT_EQ(directory.entries(), names);
    ASSERT_EQ(read.size(), static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        ASSERT_EQ(read[k].size(), expected[k].size()) << "frame " << k + 1;
        if (GetParam().tolerance == 0)
            EXPECT_EQ(cv::norm(read[k], expected[k], cv::NORM_INF), 0.0) << "frame " << k + 1;
        else
            EXPECT_LE(picture_testing::meanAbsoluteDifference(read[k], expected[k]),
                      GetParam().tolerance)
                << "frame " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, RecordingSeriesTest,
                         testing::Values(SeriesCase{"png", 2, 0}, SeriesCase{"png", 5, 0},
                                         SeriesCase{"jpg", 3, 5}, SeriesCase{"avi", 2, 6},
                                         SeriesCase{"avi", 4, 6}),
                         [](const testing::TestParamInfo<SeriesCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in such
                             // names and requires them to differ, so the type is joined with the
                             // count, as in png2 and png5.
                             return std::string(info.param.type) +
                                    std::to_string(info.param.records);
                         });

TEST_F(RecordingImageTest, SeriesOfOneWritesNothing) {
    recording.setRecordingType("png");
    recording.setPoint(Point2D(0, 0));
    // The point does not move, so the series stays a lone seed however much time passes. Neither
    // starting the next series nor saving may then write the picture that a second Record would
    // have brought.
    EXPECT_FALSE(step(100, 0, 0));
    recording.setPoint(Point2D(5, 5));
    save(recording);
    EXPECT_TRUE(directory.entries().empty());
}

class RecordingCloseTest : public RecordingImageTest,
                           public testing::WithParamInterface<const char*> {};

// The writer belongs to its series: whichever way a series ends, its video is complete at once.
TEST_P(RecordingCloseTest, ClosingTheSeriesCompletesItsVideo) {
    recording.setRecordingType("avi");
    recording.setPoint(Point2D(0, 0));
    const std::string first = stamp();
    recordTexture(1);
    recordTexture(2);
    const std::string how = GetParam();
    if (how == "setPoint")
        recording.setPoint(Point2D(0, 0));
    else
        recording.reset();
    // The Recording still exists while the file is read, so the video must have been completed by
    // the call that ended the series and not by a destructor. Seed and two textures make three
    // frames.
    EXPECT_EQ(videoFrames(first).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Ways, RecordingCloseTest, testing::Values("setPoint", "reset"));

TEST_F(RecordingImageTest, SavingKeepsTheSeriesVideoGoing) {
    recording.setRecordingType("avi");
    recording.setPoint(Point2D(0, 0));
    const std::string first = stamp();
    recordTexture(1);
    // Saving stores the series in progress but must leave its video open. The frame after the save
    // belongs to the same file, so three frames are found in the end.
    save(recording);
    recordTexture(2);
    recording.setPoint(Point2D(0, 0));
    EXPECT_EQ(videoFrames(first).size(), 3u);
}

class RecordingSwitchTest : public RecordingImageTest,
                            public testing::WithParamInterface<const char*> {};

TEST_P(RecordingSwitchTest, SwitchingOnMidSeriesNeverWritesIntoAnEarlierSeriesFiles) {
    const std::string type = GetParam();
    recording.setRecordingType(type);
    recording.setPoint(Point2D(0, 0));
    const std::string first = stamp();
    recordTexture(1);
    recordTexture(2);
    // The names are taken while the first series is still open: three pictures for png, or the one
    // avi file. Nothing may be added to this set afterwards.
    const std::set<std::string> earlier = directory.entries();

    recording.setImageRecordingEnabled(false);
    recording.setPoint(Point2D(0, 0));
    recordTexture(3);
    recordTexture(4);
    // Whether a series records pictures is settled by its beginning. Switched on here, the setting
    // takes effect with the next series, and the one seeded at the end stays a single Record and
    // so writes nothing.
    recording.setImageRecordingEnabled(true);
    recordTexture(5);
    recordTexture(6);
    recording.setPoint(Point2D(0, 0));

    EXPECT_EQ(directory.entries(), earlier);
    // Names alone would not show frames appended to the avi or a file begun anew, so its frames
    // are counted: the seed and the two textures of the first series.
    if (type == "avi")
        EXPECT_EQ(videoFrames(first).size(), 3u);
    else
        EXPECT_EQ(earlier.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Types, RecordingSwitchTest, testing::Values("png", "avi"));

class RecordingWriteFailureTest : public RecordingImageTest,
                                  public testing::WithParamInterface<const char*> {};

// A directory that cannot be written ends image recording for the series, said once; the
// Records go on, and the next series tries again.
TEST_P(RecordingWriteFailureTest, AMissingDirectoryLeavesTheRecordsGoing) {
    // A directory below a plain file can be neither created nor written, not even by root.
    directory.write("file", "x");
    recording.setRecordingDir((directory.path() / "file" / "sub").string());
    recording.setRecordingType(GetParam());
    MessageCapture log;
    for (int series = 0; series < 2; ++series) {
        recording.setPoint(Point2D(0, 0));
        for (unsigned count = 2; count <= 4; ++count) {
            // The write fails inside process, but the error must not come out of it, and the
            // Record must be added all the same.
            EXPECT_NO_THROW(EXPECT_TRUE(step(100)));
            EXPECT_EQ(recording.getRecordCount(), count);
        }
        const auto messages = log.messages();
        // One message per series although three Records are added to each: the first failure stops
        // the pictures, so the later ones are not tried. The second message shows that a new
        // series starts afresh.
        ASSERT_EQ(messages.size(), static_cast<std::size_t>(series + 1));
        // Searching backwards from position 0 can only match at the very start, so this checks the
        // beginning of the text and leaves the reason after it open.
        EXPECT_EQ(messages.back().rfind("Recording - Image recording stopped for this series: ", 0),
                  0u)
            << messages.back();
    }
    EXPECT_EQ(directory.entries(), std::set<std::string>{"file"});
}

INSTANTIATE_TEST_SUITE_P(Types, RecordingWriteFailureTest, testing::Values("png", "avi"));

// Without a source frame there is nothing to make pictures of: the series records none and says
// so once, its Records go on, and its seed takes the clock's time.
TEST_F(RecordingImageTest, WithoutASourceFrameTheSeriesRecordsNoPictures) {
    recording.setSourceFrame(nullptr);
    // The host's time is set 60 s ahead of the clock, so a seed that still used the host's frame
    // would be told apart from one that takes the clock's time.
    host.image.setTime(now + seconds(60));
    MessageCapture log;
    recording.setPoint(Point2D(0, 0));
    EXPECT_EQ(recording.getCurrentSeries().front().getTime(), now);
    // The frames that step makes are copies of the host's image. With a fixed time left on it they
    // would all carry the same moment, and the second recordOne would add nothing.
    host.image.setTime(ptime());
    recordOne();
    recordOne();
    EXPECT_EQ(recording.getRecordCount(), 3u);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"Recording - Image recording stopped for this series: "
                                       "Recording - No source frame"});
    EXPECT_TRUE(directory.entries().empty());
}

TEST_F(RecordingImageTest, ARelativeDirectoryLiesInTheBaseDirectory) {
    fs::create_directory(directory.path() / "runs");
    recording.setRecordingDir("runs");
    recording.setBaseDirectory(directory.path().string());
    recording.setRecordingType("png");
    recording.setPoint(Point2D(0, 0));
    const std::string first = stamp();
    recordTexture(1);
    EXPECT_EQ(recording.getImageDirectory(), directory.path() / "runs");
    EXPECT_TRUE(fs::exists(directory.path() / "runs" / (first + "_000001.png")));
    // The directory is joined with the base only when it is used. The setting itself stays as it
    // was given, so a stored project does not become bound to one place.
    EXPECT_EQ(recording.getRecordingDir(), "runs");
}

TEST_F(RecordingImageTest, DefaultsWriteJpgFilesIntoTheWorkingDirectory) {
    Recording defaults(&source);
    host.serve(defaults);
    defaults.setImageRecordingEnabled(true);
    const fs::path previous = fs::current_path();
    // The default directory is ".", so the frame has to be processed while the fresh directory is
    // the working one. The working directory belongs to the whole process and is put back before
    // the checks, so that later tests do not run inside a directory that is removed.
    fs::current_path(directory.path());
    defaults.setPoint(Point2D(0, 0));
    const std::string first = defaults.getCurrentSeries().front().getTimeStamp();
    // 31 s is the first whole second past the default period of 30 s. The one Record it adds
    // writes two files, as the seed's picture is made from the same frame.
    now += seconds(31);
    source.moveBy(1, 0);
    Image frame(host.image);
    defaults.process(frame);
    fs::current_path(previous);
    EXPECT_EQ(directory.entries(),
              (std::set<std::string>{first + "_000001.jpg", first + "_000002.jpg"}));
}

// Several points, on the frames of a 10 fps video, each frame moving them as the test says.
class RecordingPointsTest : public testing::Test {
protected:
    // The pick comes last, as it needs the host's picture and time. At 10 Hz the period is 100 ms,
    // which the next frame just reaches; being a fraction of a second, it need not be passed.
    RecordingPointsTest() {
        Image picture = smoothTexture(0);
        host.image.swap(picture);
        host.serve(recording);
        host.image.setTime(start);
        // Every frame may record.
        recording.setRecordingFrequency(10);
        recording.setPoint(Point2D(0, 0));
    }

    // The next frame; true when it added a Record.
    bool frame() {
        const std::size_t before = recording.getCurrentSeries().size();
        // The index gives the time from the start, so a time that a test put on the host's image
        // is replaced here. Host and processed frame carry the same time, which is how a later
        // add, move or remove is known to concern the newest Record.
        ++index;
        host.image.setTime(start + boost::posix_time::milliseconds(100 * index));
        Image picture(host.image);
        recording.process(picture);
        return recording.getCurrentSeries().size() > before;
    }
    // The numbers and x of the points the Record holds.
    static std::vector<std::pair<unsigned, double>> held(const Record& record) {
        // Numbers are returned along with x, since a Record may lack a point that was lost or
        // removed, and a position in the list does not tell which point it is.
        std::vector<FollowedPoint> points;
        record.getPoints(points);
        std::vector<std::pair<unsigned, double>> numbers;
        for (const FollowedPoint& point : points)
            numbers.emplace_back(point.number, point.position.getX());
        return numbers;
    }
    using Held = std::vector<std::pair<unsigned, double>>;

    const ptime start = time_from_string("2026-12-21 13:00:00");
    long index = 0;
    TestHost host;
    MovablePoints source;
    Recording recording{&source};
};

TEST_F(RecordingPointsTest, PointsAddedOnThePickedFrameStartWithItsRecord) {
    EXPECT_EQ(recording.addPoint(Point2D(10, 0)), 2u);
    EXPECT_EQ(recording.addPoint(Point2D(20, 0)), 3u);
    ASSERT_EQ(recording.getCurrentSeries().size(), 1u);
    EXPECT_EQ(held(recording.getCurrentSeries()[0]), (Held{{1, 0}, {2, 10}, {3, 20}}));
    // Removed on the same frame: the seed forgets it too.
    recording.removePoint(2);
    // The numbers of the other points stay as they are: P3 does not move up to take the place of
    // P2.
    EXPECT_EQ(held(recording.getCurrentSeries()[0]), (Held{{1, 0}, {3, 20}}));
}

TEST_F(RecordingPointsTest, EveryRecordHoldsThePointsFoundAndAnyMoveRecords) {
    recording.addPoint(Point2D(10, 0));
    // Nothing moved: no Record.
    EXPECT_FALSE(frame());
    // One point of two moves.
    source.at(2).position = Point2D(11, 0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(held(recording.getCurrentSeries().back()), (Held{{1, 0}, {2, 11}}));
    // P1 is lost, P2 goes on: the Record holds P2 alone.
    source.at(1).lost = true;
    source.at(2).position = Point2D(12, 0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(held(recording.getCurrentSeries().back()), (Held{{2, 12}}));
    Point2D newest;
    ASSERT_TRUE(recording.getPoint(newest));
    // The newest Record no longer holds P1, so getPoint answers with the point it does hold, P2 at
    // x = 12, and not with P1's last known place.
    EXPECT_EQ(newest.getX(), 12.0);
    // All lost: nothing is recorded.
    source.at(2).lost = true;
    EXPECT_FALSE(frame());
}

TEST_F(RecordingPointsTest, PointsAddedMovedAndRemovedMidSeriesChangeTheRecordsFromThereOn) {
    source.at(1).position = Point2D(1, 0);
    ASSERT_TRUE(frame());
    // Added while a later frame is shown than the newest Record's: from the next Record on.
    host.image.setTime(start + boost::posix_time::seconds(5));
    EXPECT_EQ(recording.addPoint(Point2D(30, 0)), 2u);
    EXPECT_EQ(held(recording.getCurrentSeries().back()), (Held{{1, 1}}));
    // Neither point has moved since it was put in place. P1 is still at 1, so it is the point the
    // newest Record lacks that brings this Record about.
    ASSERT_TRUE(frame());
    EXPECT_EQ(held(recording.getCurrentSeries().back()), (Held{{1, 1}, {2, 30}}));
    // Dragged on the frame of the newest Record: that Record holds it where it was put.
    recording.movePoint(2, Point2D(33, 0));
    EXPECT_EQ(held(recording.getCurrentSeries().back()), (Held{{1, 1}, {2, 33}}));
    // A number not followed is left alone.
    recording.movePoint(7, Point2D(70, 0));
    EXPECT_EQ(held(recording.getCurrentSeries().back()), (Held{{1, 1}, {2, 33}}));
    recording.removePoint(1);
    EXPECT_EQ(held(recording.getCurrentSeries().back()), (Held{{2, 33}}));
    source.at(2).position = Point2D(34, 0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(held(recording.getCurrentSeries().back()), (Held{{2, 34}}));
    // The seed and three frames. Adding, dragging and removing points changed the newest Record or
    // the following ones but added none themselves.
    EXPECT_EQ(recording.getCurrentSeries().size(), 4u);
}

TEST_F(RecordingPointsTest, AddingWithoutASeriesInProgressPicksThePointAsP1) {
    recording.endSeries();
    EXPECT_EQ(recording.addPoint(Point2D(5, 5)), 1u);
    ASSERT_EQ(recording.getCurrentSeries().size(), 1u);
    EXPECT_EQ(held(recording.getCurrentSeries()[0]), (Held{{1, 5}}));
}

// The journal of a Recording, read back: what was recorded is what recovery reads.
class RecordingJournalTest : public RecordingPointsTest {
protected:
    // Closing comes first so that everything written is in the file before it is read. The journal
    // takes nothing more after that, so this belongs at the end of a test. The name must be the
    // one the journal was created with.
    std::vector<Recording::Series> recovered() {
        journal->close();
        const std::optional<RecordJournalRecovery> recovery =
            RecordJournalRecovery::read(file, "run.xml");
        // A function that returns a value cannot use the ASSERT macros. A journal that cannot be
        // read is therefore reported here, and the empty list then fails the comparison in the
        // test.
        EXPECT_TRUE(recovery.has_value());
        return recovery ? recovery->getSeries() : std::vector<Recording::Series>{};
    }
    static void expectSame(const std::vector<Recording::Series>& expected,
                           const std::vector<Recording::Series>& actual) {
        ASSERT_EQ(expected.size(), actual.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(expected[i].size(), actual[i].size()) << "series " << i;
            for (std::size_t k = 0; k < expected[i].size(); ++k)
                RecordJournalTesting::expectIdentical(expected[i][k], actual[i][k]);
        }
    }

    // These three build on each other in this order: the file's path needs the directory, and the
    // journal needs the path. Destroyed in reverse, the journal lets go of its file before the
    // directory is removed.
    TempDirectory directory{"odrel-recording-journal"};
    const fs::path file = directory.path() / "run.xml.journal";
    std::unique_ptr<RecordJournal> journal = std::make_unique<RecordJournal>(file, "run.xml");
};

TEST_F(RecordingJournalTest, EveryRecordAndEveryChangeOfTheNewestGoesIntoTheJournal) {
    // The series in progress (its seed) goes in whole when the journal is set.
    recording.setJournal(journal.get());
    EXPECT_EQ(recording.addPoint(Point2D(10, 0)), 2u);
    // 1/3 has no exact binary form, and neither has the 0.1 below. They come back identical only
    // if the journal keeps the full precision of a double.
    source.at(1).position = Point2D(1.0 / 3, 0);
    ASSERT_TRUE(frame());
    recording.movePoint(2, Point2D(33.25, 0));
    source.at(2).position = Point2D(34, 0.1);
    ASSERT_TRUE(frame());
    recording.removePoint(1);
    // A Record added directly, with its own time and not through a frame, has to reach the journal
    // too.
    recording.addRecord(Point2D(7, 7), start + boost::posix_time::seconds(9));
    recording.endSeries();
    // A series of one is dropped by the Recording; its journal keeps it, recovery skips it.
    recording.setPoint(Point2D(2, 2));
    recording.setPoint(Point2D(3, 3));
    source.at(1).position = Point2D(4, 4);
    ASSERT_TRUE(frame());
    source.at(1).position = Point2D(5, 4);
    ASSERT_TRUE(frame());
    recording.endSeries();
    ASSERT_EQ(recording.getFinishedSeries().size(), 2u);
    std::vector<Recording::Series> read = recovered();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].size(), 1u);
    // The single Record lies between the two real series, as it was picked between them. The
    // Recording dropped it, so it is taken out before the lists are compared.
    read.erase(read.begin() + 1);
    expectSame(recording.getFinishedSeries(), read);
}

TEST_F(RecordingJournalTest, ASeriesInProgressWhenTheJournalIsSetGoesInWhole) {
    source.at(1).position = Point2D(1, 0);
    ASSERT_TRUE(frame());
    source.at(1).position = Point2D(2, 0);
    ASSERT_TRUE(frame());
    recording.setJournal(journal.get());
    source.at(1).position = Point2D(3, 0);
    ASSERT_TRUE(frame());
    // Without a journal nothing more goes in.
    recording.setJournal(nullptr);
    source.at(1).position = Point2D(4, 0);
    ASSERT_TRUE(frame());
    // The series has five Records: the seed, two before the journal was set, one while it was set
    // and one after it was taken away. Only the last is missing from the journal, so the first
    // four are expected.
    Recording::Series journaled = recording.getCurrentSeries();
    journaled.pop_back();
    expectSame({journaled}, recovered());
}

TEST_F(RecordingJournalTest, RecoveredSeriesAreAddedOrTakeTheSameSeriesPlaceWhenLonger) {
    source.at(1).position = Point2D(1, 0);
    ASSERT_TRUE(frame());
    recording.endSeries();
    // A copy and not a reference, because recoverSeries changes the list it comes from.
    const Recording::Series kept = recording.getFinishedSeries()[0];
    Recording::Series longer = kept;
    longer.push_back(RecordJournalTesting::recordAt(500));
    const Recording::Series other{RecordJournalTesting::recordAt(1),
                                  RecordJournalTesting::recordAt(2)};
    const Recording::Series single{RecordJournalTesting::recordAt(3)};
    // The same series no longer than the one held is left out, as is a series of one.
    recording.recoverSeries({kept, single});
    expectSame({kept}, recording.getFinishedSeries());
    recording.recoverSeries({longer, other});
    // The longer series stands where the shorter one stood and the unknown one follows it.
    // Appending both would leave three series, with the first Records present twice.
    expectSame({longer, other}, recording.getFinishedSeries());
}
