/*
 * Turns frame counts and elapsed seconds into a redrawn bar or lines of tenths, both worded by
 * describe(). update() holds output back by what was shown last: barDrawnAt for the bar,
 * tenthsShown for the lines. finish() acts once and draws the bar whatever the interval, so the
 * final count is seen.
 */
#include "app/TrackProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr int barWidth = 20;
constexpr double barInterval = 0.1;

// Rounds up, so that zero shows only when nothing is left: 59.2 s becomes 60 and gives 0:01:00.
std::string clock(double seconds) {
    const long whole = static_cast<long>(std::ceil(std::max(0.0, seconds)));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

} // namespace

TrackProgress::TrackProgress(std::ostream& out, Style style, long total, std::string programName)
    : out(out), style(style), total(std::max(0L, total)), programName(std::move(programName)) {}

std::string TrackProgress::describe(long done, double seconds) const {
    const double rate = seconds > 0 ? done / seconds : 0.0;
    char text[128];
    if (total > 0) {
        const long left = std::max(0L, total - done);
        // Without a rate, as before any time has passed, there is nothing to divide by and the
        // time left is "?".
        const std::string remaining = rate > 0 ? clock(left / rate) : std::string("?");
        std::snprintf(text, sizeof text, "%ld/%ld frames%s%.1f fps%s%s left", done, total,
                      style == Style::Bar ? "  " : ", ", rate, style == Style::Bar ? "  " : ", ",
                      remaining.c_str());
    } else {
        std::snprintf(text, sizeof text, "%ld frames%s%.1f fps", done,
                      style == Style::Bar ? "  " : ", ", rate);
    }
    return text;
}

void TrackProgress::drawBar(long done, double seconds) {
    std::string bar;
    if (total > 0) {
        // Capped because more frames than the total would make the number of dashes negative; 125
        // of 250 fills 2500 / 250 = 10.
        const long filled = std::min<long>(barWidth, done * barWidth / total);
        bar = "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]  ";
    }
    // The line is cleared to its end, so that a shorter text leaves nothing of a longer one.
    out << '\r' << bar << describe(done, seconds) << "\x1b[K" << std::flush;
    barDrawnAt = seconds;
}

void TrackProgress::update(long done, double seconds) {
    if (style == Style::Bar) {
        if (barDrawnAt < 0 || seconds - barDrawnAt >= barInterval)
            drawBar(done, seconds);
        return;
    }
    if (style != Style::Lines || total <= 0)
        return;
    // Rounded down: 60 of 250 frames is 600 / 250 = 2. A step over several tenths prints one line,
    // for the highest.
    const long tenths = std::min(10L, done * 10 / total);
    if (tenths <= tenthsShown)
        return;
    tenthsShown = tenths;
    out << programName << ": " << tenths * 10 << " % (" << describe(done, seconds) << ")\n"
        << std::flush;
}

void TrackProgress::finish(long done, double seconds) {
    if (finished)
        return;
    finished = true;
    if (style == Style::Bar) {
        drawBar(done, seconds);
        out << '\n' << std::flush;
        return;
    }
    if (style != Style::Lines)
        return;
    if (total > 0) {
        // Prints the 100 % line unless an earlier update already did.
        update(done, seconds);
        // A video that ended before the frames it stated still says where it ended.
        if (tenthsShown < 10)
            out << programName << ": ended at " << describe(done, seconds) << "\n" << std::flush;
    } else {
        out << programName << ": " << describe(done, seconds) << "\n" << std::flush;
    }
}
