// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "AlertCapture.h"
#include "ManualTimer.h"
#include "app/RecordsFeed.h"
#include "geometry/LengthScale.h"
#include "geometry/Point2D.h"
#include "process/MovablePoint.h"
#include "process/records/Recording.h"
#include "ui/records/RecordsTable.h"
#include "ui/records/RecordsWindow.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <string>

namespace {

const boost::posix_time::ptime start = boost::posix_time::time_from_string("2026-12-21 13:00:00");

// A feed on a recording whose series the test makes Record by Record, on a timer it moves on
// itself: a look is due every tenth of a second.
class RecordsFeedTest : public testing::Test {
protected:
    RecordsFeedTest() { recording.setDataSource(&source); }
    ~RecordsFeedTest() override {
        if (RecordsWindow* window = feed.getWindow())
            window->hide();
    }

    // Starts a series at (10, 10) and adds records - 1 Records a second apart.
    void series(Recording& into, int records) {
        into.setPoint(Point2D(10, 10));
        for (int k = 1; k < records; ++k)
            add(into, k);
    }
    void add(Recording& into, int second) {
        into.addRecord(Point2D(10 + second, 10), start + boost::posix_time::seconds(second));
    }
    RecordsWindow& window() { return *feed.getWindow(); }
    int rows() { return window().getTable().rows(); }
    unsigned long updates() { return window().getUpdateCount(); }
    void look() { timer.advance(1 / RecordsFeed::recordsPerSecond); }

    MovablePoint source;
    Recording recording;
    Recording other;
    const Recording* shown = &recording;
    LengthScale scale;
    ManualTimer timer;
    ManualTimer next; // for the test that hands the feed another timer; it outlives the feed
    RecordsFeed feed{[this]() -> const Recording& { return *shown; },
                     [this]() -> const LengthScale& { return scale; }, timer};
};

TEST_F(RecordsFeedTest, ShowsTheRecordsAsTheyStandAndTakesNewOnesAtItsNextLook) {
    EXPECT_EQ(feed.getWindow(), nullptr);
    series(recording, 3);
    feed.show();
    ASSERT_NE(feed.getWindow(), nullptr);
    EXPECT_TRUE(window().shown());
    EXPECT_EQ(rows(), 3);
    add(recording, 3);
    add(recording, 4);
    // Between two looks the window keeps what it showed; the look takes both Records at once.
    timer.advance(0.05);
    EXPECT_EQ(rows(), 3);
    const unsigned long before = updates();
    timer.advance(0.05);
    EXPECT_EQ(rows(), 5);
    EXPECT_EQ(updates(), before + 1);
    EXPECT_EQ(window().getTable().cell(4, 3), "14");
}

// The window changes when a Record came, a series was finished, the scale changed or another
// recording is shown (a project was opened), and at no other look.
TEST_F(RecordsFeedTest, ChangesTheWindowOnlyWhenWhatItShowsChanged) {
    series(recording, 3);
    feed.show();
    unsigned long expected = updates();
    for (int k = 0; k < 20; ++k)
        look();
    EXPECT_EQ(updates(), expected);

    add(recording, 3);
    look();
    EXPECT_EQ(updates(), ++expected);

    recording.endSeries();
    look();
    EXPECT_EQ(updates(), ++expected);
    EXPECT_EQ(rows(), 4);

    scale.m = 240.0;
    look();
    EXPECT_EQ(updates(), ++expected);

    other.setDataSource(&source);
    series(other, 2);
    shown = &other;
    look();
    EXPECT_EQ(updates(), ++expected);
    EXPECT_EQ(rows(), 2);

    for (int k = 0; k < 20; ++k)
        look();
    EXPECT_EQ(updates(), expected);
}

// Closed, the window takes nothing and no look is left waiting; shown again, it shows the
// Records as they stand at once.
TEST_F(RecordsFeedTest, LooksOnlyWhileTheWindowIsShown) {
    series(recording, 2);
    feed.show();
    EXPECT_EQ(timer.size(), 1u);
    look();
    EXPECT_EQ(timer.size(), 1u);
    window().hide();
    look();
    EXPECT_EQ(timer.size(), 0u);
    add(recording, 2);
    look();
    EXPECT_EQ(rows(), 2);
    feed.show();
    EXPECT_EQ(rows(), 3);
    // Showing it again starts one look, not a second one.
    feed.show();
    EXPECT_EQ(timer.size(), 1u);
}

TEST_F(RecordsFeedTest, AnotherTimerDropsTheLooksWaitingOnTheOldOne) {
    feed.show();
    feed.setTimer(next);
    EXPECT_EQ(timer.size(), 0u);
    EXPECT_EQ(next.size(), 0u);
    feed.show();
    EXPECT_EQ(next.size(), 1u);
    series(recording, 2);
    next.advance(0.1);
    EXPECT_EQ(rows(), 2);
}

// A scale that cannot make the distances is reported once, not at every look; the looks go on
// and the window takes the Records again once the scale is valid.
TEST_F(RecordsFeedTest, AnInvalidScaleIsReportedOnceAndTheLooksGoOn) {
    AlertCapture alerts;
    series(recording, 2);
    feed.show();
    scale.m = 0;
    add(recording, 2);
    for (int k = 0; k < 5; ++k)
        look();
    ASSERT_EQ(alerts.texts().size(), 1u);
    EXPECT_EQ(alerts.texts()[0], "Application::scaleToWCS - Invalid scale value");
    EXPECT_EQ(rows(), 2);
    scale.m = 120;
    look();
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(alerts.texts().size(), 1u);
}

} // namespace
