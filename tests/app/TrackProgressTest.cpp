/*
 * Checks the exact text TrackProgress writes in the styles Lines, Bar and Quiet. The tests pass in
 * the elapsed seconds themselves, so rates and remaining times don't depend on a real clock. Calls
 * to update with a rising frame count come first, then one finish, and only then is the stream's
 * text read.
 */
#include "app/TrackProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A final newline adds no empty element, so the size is the number of lines written.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// 20 frames at 10 frames a second.
std::string run(TrackProgress::Style style, long total, long frames) {
    std::ostringstream out;
    TrackProgress progress(out, style, total, "odrel-track");
    for (long done = 1; done <= frames; ++done)
        progress.update(done, done / 10.0);
    progress.finish(frames, frames / 10.0);
    return out.str();
}

TEST(TrackProgress, LinesOnePerTenth) {
    const std::vector<std::string> shown = lines(run(TrackProgress::Style::Lines, 20, 20));
    // A tenth is 2 of the 20 frames; finish adds no eleventh line after 100 %.
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[0], "odrel-track: 10 % (2/20 frames, 10.0 fps, 0:00:02 left)");
    EXPECT_EQ(shown[4], "odrel-track: 50 % (10/20 frames, 10.0 fps, 0:00:01 left)");
    EXPECT_EQ(shown[9], "odrel-track: 100 % (20/20 frames, 10.0 fps, 0:00:00 left)");
}

TEST(TrackProgress, LinesSayWhereAShortVideoEnded) {
    const std::vector<std::string> shown = lines(run(TrackProgress::Style::Lines, 20, 7));
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[2], "odrel-track: 30 % (6/20 frames, 10.0 fps, 0:00:02 left)");
    // The 13 frames left take 1.3 s, shown as 2: the time left is rounded up.
    EXPECT_EQ(shown[3], "odrel-track: ended at 7/20 frames, 10.0 fps, 0:00:02 left");
}

TEST(TrackProgress, WithoutACountOnlyTheLastLine) {
    // With a total of 0, update writes nothing; finish gives 30 / 3.0 s.
    EXPECT_EQ(run(TrackProgress::Style::Lines, 0, 30), "odrel-track: 30 frames, 10.0 fps\n");
}

TEST(TrackProgress, QuietSaysNothing) {
    EXPECT_EQ(run(TrackProgress::Style::Quiet, 20, 20), "");
}

TEST(TrackProgress, BarIsRedrawnInPlaceAtMostTenTimesASecond) {
    std::ostringstream out;
    TrackProgress progress(out, TrackProgress::Style::Bar, 40, "odrel-track");
    // A frame every 1/64 s: the bar is drawn with frames 1, 8, 15, 22, 29 and 36 (7/64 s apart,
    // the first interval of at least 0.1 s), then at the end.
    for (long done = 1; done <= 40; ++done)
        progress.update(done, (done - 1) / 64.0);
    progress.finish(40, 0.4);
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 7);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // 8/40 fills 4 of 20 cells; 8 frames in 7/64 s are 73.1 fps. The closing escape sequence
    // erases leftovers of a longer earlier text.
    EXPECT_NE(text.find("\r[####----------------]  8/40 frames  73.1 fps  0:00:01 left\x1b[K"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r[####################]  40/40 frames  100.0 fps  0:00:00 left"),
              std::string::npos)
        << text;
}

} // namespace
