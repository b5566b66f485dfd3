#include "process/records/Recording.h"

#include "MovablePoints.h"
#include "PictureTesting.h"
#include "TempDirectory.h"
#include "TestHost.h"
#include "geometry/LengthScale.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/records/RecordJournal.h"
#include "process/records/RecordJournalRecovery.h"
#include "process/records/RecordsCsv.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

namespace {

// A video of 10 frames a second played into a Recording, as Playback plays it: frames in
// order, and a seek (seekSeries) that shows its frame, which runs through the chain again when
// the frame's Record gave the data source points. The points move by motion per frame.
class RecordingTrackTest : public testing::Test {
protected:
    using Held = std::vector<std::pair<unsigned, double>>;

    RecordingTrackTest() {
        Image picture = picture_testing::smoothTexture(0);
        host.image.swap(picture);
        host.serve(recording);
        recording.setRecordingFrequency(10);
        host.image.setTime(timeOf(0));
        recording.setPoint(Point2D(0, 0));
        recording.addPoint(Point2D(100, 0));
    }

    ptime timeOf(long frame) const { return start + boost::posix_time::milliseconds(100 * frame); }
    void run(long frame) {
        host.image.setTime(timeOf(frame));
        Image picture(host.image);
        recording.process(picture);
    }
    // The next frame: the points move on, then the frame is tracked.
    void play(long frame) {
        for (FollowedPoint& point : source.points)
            point.position = Point2D(point.position.getX() + motion, point.position.getY());
        run(frame);
    }
    void seek(long frame) {
        recording.seekSeries();
        run(frame);
        std::vector<FollowedPoint> points;
        recording.getPoints(points);
        if (!points.empty())
            run(frame);
    }
    // Plays frames 1 to 5: a Record per frame, P1 at 10 k, P2 at 100 + 10 k.
    void playFive() {
        for (long k = 1; k <= 5; ++k)
            play(k);
        ASSERT_EQ(recording.getCurrentSeries().size(), 6u);
    }
    static Held held(const Record& record) {
        std::vector<FollowedPoint> points;
        record.getPoints(points);
        Held numbers;
        for (const FollowedPoint& point : points)
            numbers.emplace_back(point.number, point.position.getX());
        return numbers;
    }
    Held followed() const {
        Held numbers;
        for (const FollowedPoint& point : source.points)
            numbers.emplace_back(point.number, point.position.getX());
        return numbers;
    }
    // P1's x in each Record of the series, with the frame of its time.
    std::vector<std::pair<long, double>> track() const {
        std::vector<std::pair<long, double>> frames;
        for (const Record& record : recording.getCurrentSeries())
            frames.emplace_back((record.getTime() - start).total_milliseconds() / 100,
                                held(record).front().second);
        return frames;
    }
    using Track = std::vector<std::pair<long, double>>;

    const ptime start = time_from_string("2026-12-21 13:00:00");
    double motion = 10;
    TestHost host;
    MovablePoints source;
    Recording recording{&source};
};

} // namespace

TEST_F(RecordingTrackTest, ASeekEitherWayShowsThePointsRecordedOnItsFrame) {
    playFive();
    seek(2);
    EXPECT_FALSE(recording.isOffRecord());
    EXPECT_EQ(followed(), (Held{{1, 20}, {2, 120}}));
    EXPECT_EQ(recording.getRecordsUpToFrame(), 3u);
    seek(4);
    EXPECT_EQ(followed(), (Held{{1, 40}, {2, 140}}));
    // Showing frames changes no Record, and the series stays the one in progress.
    EXPECT_EQ(track(), (Track{{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}}));
    EXPECT_TRUE(recording.getFinishedSeries().empty());
    // A point removed on the way keeps its number: P1 gone, P2 stays P2.
    recording.removePoint(1);
    seek(3);
    seek(4);
    EXPECT_EQ(followed(), (Held{{2, 140}}));
}

TEST_F(RecordingTrackTest, AFrameWithoutARecordShowsNoPointAndRecordsNothingUntilOneIsSet) {
    playFive();
    seek(8);
    EXPECT_TRUE(recording.isOffRecord());
    EXPECT_TRUE(source.points.empty());
    play(9);
    EXPECT_EQ(recording.getCurrentSeries().size(), 6u);
    // A point set there seeds that frame's Record, and tracking goes on from it.
    seek(7);
    recording.addPoint(Point2D(300, 0));
    EXPECT_FALSE(recording.isOffRecord());
    play(8);
    EXPECT_EQ(track(),
              (Track{{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {7, 300}, {8, 310}}));
}

TEST_F(RecordingTrackTest,
       ReplayingFromAFrameReplacesTheRecordsOfTheFramesPassedAndKeepsThoseBefore) {
    playFive();
    seek(2);
    motion = 1;
    play(3);
    // Frame 3's Record is replaced; the later ones wait until their frames are passed.
    EXPECT_EQ(track(), (Track{{0, 0}, {1, 10}, {2, 20}, {3, 21}, {4, 40}, {5, 50}}));
    play(4);
    play(5);
    play(6);
    EXPECT_EQ(track(), (Track{{0, 0}, {1, 10}, {2, 20}, {3, 21}, {4, 22}, {5, 23}, {6, 24}}));
    EXPECT_EQ(held(recording.getCurrentSeries()[4]), (Held{{1, 22}, {2, 122}}));
    // From the start again, as Play does at the end: never a frame twice.
    seek(0);
    for (long k = 1; k <= 6; ++k)
        play(k);
    EXPECT_EQ(track(), (Track{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}));
}

TEST_F(RecordingTrackTest, ADraggedRecordIsKeptAndTrackingGoesOnFromIt) {
    playFive();
    seek(3);
    recording.movePoint(1, Point2D(500, 0));
    EXPECT_EQ(held(recording.getCurrentSeries()[3]), (Held{{1, 500}, {2, 130}}));
    run(3);
    EXPECT_EQ(recording.getCurrentSeries().size(), 6u);
    play(4);
    EXPECT_EQ(track(), (Track{{0, 0}, {1, 10}, {2, 20}, {3, 500}, {4, 510}, {5, 50}}));
    // Seen again, the frame shows the corrected point.
    seek(3);
    EXPECT_EQ(followed(), (Held{{1, 500}, {2, 130}}));
}

TEST_F(RecordingTrackTest, UndoTakesBackTheLastReTrackThenTheLastDrag) {
    EXPECT_FALSE(recording.undo());
    playFive();
    seek(3);
    recording.movePoint(1, Point2D(500, 0));
    run(3);
    play(4);
    play(5);
    ASSERT_EQ(track(), (Track{{0, 0}, {1, 10}, {2, 20}, {3, 500}, {4, 510}, {5, 520}}));
    EXPECT_EQ(recording.getUndoCount(), 2u);
    ASSERT_TRUE(recording.undo());
    EXPECT_EQ(track(), (Track{{0, 0}, {1, 10}, {2, 20}, {3, 500}, {4, 40}, {5, 50}}));
    ASSERT_TRUE(recording.undo());
    EXPECT_EQ(track(), (Track{{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}}));
    EXPECT_EQ(held(recording.getCurrentSeries()[3]), (Held{{1, 30}, {2, 130}}));
    EXPECT_FALSE(recording.undo());
    // The frame shown again shows the Record as it came back.
    seek(3);
    EXPECT_EQ(followed(), (Held{{1, 30}, {2, 130}}));
}

TEST_F(RecordingTrackTest, UndoKeepsTheNewestChangesOnlyAndANewSeriesForgetsThem) {
    playFive();
    seek(2);
    for (int k = 0; k < 25; ++k)
        recording.movePoint(1, Point2D(1000 + k, 0));
    EXPECT_EQ(recording.getUndoCount(), Recording::undoDepth);
    for (std::size_t k = 0; k < Recording::undoDepth; ++k)
        ASSERT_TRUE(recording.undo());
    EXPECT_FALSE(recording.undo());
    EXPECT_EQ(held(recording.getCurrentSeries()[2]).front().second, 1004);
    recording.movePoint(1, Point2D(7, 0));
    recording.setPoint(Point2D(1, 1));
    EXPECT_EQ(recording.getUndoCount(), 0u);
}

TEST_F(RecordingTrackTest, TheJournalHoldsTheTrackAsItStandsAfterAReTrack) {
    TempDirectory directory{"odrel-recording-track"};
    const fs::path file = directory.path() / "run.xml.journal";
    RecordJournal journal(file, "run.xml");
    recording.setJournal(&journal);
    playFive();
    seek(2);
    motion = 1;
    play(3);
    // Leaving the re-track before its end: the Records not passed stay in the journal too.
    seek(1);
    recording.movePoint(1, Point2D(-5, 0));
    recording.setJournal(nullptr);
    journal.close();
    const std::optional<RecordJournalRecovery> recovery =
        RecordJournalRecovery::read(file, "run.xml");
    ASSERT_TRUE(recovery.has_value());
    Recording fromJournal;
    fromJournal.recoverSeries(recovery->getSeries());
    ASSERT_EQ(fromJournal.getFinishedSeries().size(), 1u);
    const Recording::Series& recovered = fromJournal.getFinishedSeries()[0];
    ASSERT_EQ(recovered.size(), recording.getCurrentSeries().size());
    for (std::size_t i = 0; i < recovered.size(); ++i) {
        EXPECT_EQ(recovered[i].getTimeStamp(), recording.getCurrentSeries()[i].getTimeStamp());
        EXPECT_EQ(held(recovered[i]), held(recording.getCurrentSeries()[i]));
    }
}

// The frame column counts the frames from 1, from the start of playback and the frame rate; a
// Record outside the video's frames has none.
TEST_F(RecordingTrackTest, TheCsvOfAVideosRecordsHasTheirFrames) {
    playFive();
    const LengthScale scale;
    RecordsCsv::VideoFrames frames;
    frames.start = start;
    frames.perSecond = 10;
    frames.count = 5;
    std::ostringstream text;
    RecordsCsv::write(text, {}, recording.getCurrentSeries(), scale, Analysis(), Calibration(),
                      RecordColumns::Form(), frames);
    std::vector<std::string> lines;
    std::string line;
    std::istringstream read(text.str());
    while (std::getline(read, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].substr(lines[0].rfind(',')), ",frame");
    for (std::size_t k = 1; k <= 5; ++k)
        EXPECT_EQ(lines[k].substr(lines[k].rfind(',')), "," + std::to_string(k)) << lines[k];
    EXPECT_EQ(lines[6].substr(lines[6].rfind(',')), ",");
    // Without a video no column is added.
    std::ostringstream plain;
    RecordsCsv::write(plain, {}, recording.getCurrentSeries(), scale);
    EXPECT_EQ(plain.str().find("frame"), std::string::npos);
    EXPECT_EQ(frames.frameOf("20261221T125959"), 0);
    EXPECT_EQ(frames.frameOf("20261221T130000.149000"), 2);
}
