// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "TestHost.h"
#include "process/records/RecordsCsv.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordsWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <string>
#include <vector>

namespace {

// Handles the toolkit's events until none are left, the window system's answers included.
void settle() {
    for (int turn = 0; turn < 5; ++turn) {
        XSync(fl_display, False);
        while (Fl::wait(0.05) > 0) {
        }
    }
}

// Waits, up to 10 s, until the window is mapped on the screen.
bool waitUntilViewable(Fl_Window& window) {
    for (int turn = 0; turn < 500; ++turn) {
        Fl::wait(0.02);
        if (!window.shown())
            continue;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(fl_display, fl_xid(&window), &attributes) &&
            attributes.map_state == IsViewable) {
            settle();
            return true;
        }
    }
    return false;
}

// The screen's pixels of the widget's area in its window, as blue, green, red.
std::vector<unsigned long> pixelsOf(const Fl_Widget& widget) {
    Fl_Window* window = widget.window();
    XImage* image = XGetImage(fl_display, fl_xid(window), widget.x(), widget.y(), widget.w(),
                              widget.h(), AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    if (!image)
        return pixels;
    for (int y = 0; y < widget.h(); ++y)
        for (int x = 0; x < widget.w(); ++x)
            pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
    XDestroyImage(image);
    return pixels;
}

// Puts a red window over the whole of the window's area, and takes it away again: what the
// window shows there afterwards is what it drew for the expose.
void coverAndUncover(Fl_Window& window) {
    Fl_Window cover(window.x_root(), window.y_root(), window.w(), window.h(), "cover");
    cover.box(FL_FLAT_BOX);
    cover.color(FL_RED);
    cover.border(0);
    cover.end();
    cover.show();
    ASSERT_TRUE(waitUntilViewable(cover));
    cover.hide();
    settle();
}

bool holds(const std::vector<unsigned long>& pixels, unsigned long pixel) {
    for (unsigned long value : pixels)
        if (value == pixel)
            return true;
    return false;
}

constexpr unsigned long red = 0xff0000;

} // namespace

// An uncovered main window draws its status line again, with its text.
TEST(UncoveredRedrawTest, TheMainWindowsStatusLineIsDrawnAgainWhenUncovered) {
    MainWindow window(640, 456 + MainWindow::menuHeight + MainWindow::bottomHeight, "Odrel");
    window.position(0, 0);
    window.show();
    ASSERT_TRUE(waitUntilViewable(window));
    window.setPlaybackStatus("frame 1 / 9 · paused");
    settle();
    const std::vector<unsigned long> before = pixelsOf(window.getStatusLine());
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(holds(before, red));
    coverAndUncover(window);
    EXPECT_EQ(pixelsOf(window.getStatusLine()), before);
    window.hide();
}

// The series list of the Records window shows the series added while it was open, also once it
// was covered and uncovered.
TEST(UncoveredRedrawTest, TheRecordsWindowsSeriesListIsDrawnWithItsSeriesWhenUncovered) {
    using boost::posix_time::time_from_string;
    boost::posix_time::ptime now;
    Record::ClockOverride clock{[&now] { return now; }};
    const auto at = [&now](const char* time, double x) {
        now = time_from_string(time);
        return Record(Point2D(x, 10));
    };
    TestHost host;
    RecordsWindow window{host.scaleSource()};
    window.position(0, 0);
    window.show();
    ASSERT_TRUE(waitUntilViewable(window));
    const Fl_Check_Browser& list = window.getSeriesList();
    const std::vector<unsigned long> empty = pixelsOf(list);
    ASSERT_FALSE(empty.empty());

    std::vector<RecordsCsv::Series> finished;
    finished.push_back({at("2005-08-16 11:23:07", 1), at("2005-08-16 11:23:08", 2)});
    finished.push_back({at("2005-08-16 11:24:07", 3), at("2005-08-16 11:24:08", 4)});
    window.setRecords(finished, {});
    settle();
    const std::vector<unsigned long> listed = pixelsOf(list);
    EXPECT_NE(listed, empty);
    coverAndUncover(window);
    const std::vector<unsigned long> uncovered = pixelsOf(list);
    EXPECT_FALSE(holds(uncovered, red));
    EXPECT_EQ(uncovered, listed);
    window.hide();
}
