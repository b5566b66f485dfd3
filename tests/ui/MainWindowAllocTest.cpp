#include "imaging/Image.h"
#include "ui/MainWindow.h"
#include "ui/ScreenImage.h"

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/x.H>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <vector>

// Replaces the allocation functions, so it comes after every header that declares them.
#include "AllocationCounter.h"

namespace {

constexpr int frames = 10;

// Allocations of `frames` runs of the work after three runs to warm up.
long allocationsOf(const std::function<void()>& work) {
    for (int run = 0; run < 3; ++run)
        work();
    AllocationCount count;
    for (int run = 0; run < frames; ++run)
        work();
    return count.value();
}

// The colour of the view's pixel (x, y) on the screen, as blue, green, red.
cv::Vec3b shownAt(MainWindow::SubWindow& view, int x, int y) {
    XImage* image = XGetImage(fl_display, fl_xid(&view), x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return cv::Vec3b(pixel & 0xff, (pixel >> 8) & 0xff, (pixel >> 16) & 0xff);
}

// Waits, up to 10 s, until the view is mapped on the screen and the events of its showing are
// handled: on a loaded machine the window system may take its time.
bool waitUntilViewable(MainWindow::SubWindow& view) {
    for (int turn = 0; turn < 500; ++turn) {
        Fl::wait(0.02);
        if (!view.shown())
            continue;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(fl_display, fl_xid(&view), &attributes) &&
            attributes.map_state == IsViewable) {
            XSync(fl_display, False);
            while (Fl::wait(0.05) > 0) {
            }
            return true;
        }
    }
    return false;
}

} // namespace

// A steady stream of frames of one size drawn into a view on the screen allocates only what the
// library's scaling and colour conversion into kept pictures do: the view's buffer, its picture
// in the server's layout and the description of that picture are reused, and so are the bands'
// drawing calls. The library runs on one thread, so that its own allocations are the same for
// the same data every time.
TEST(MainWindowAllocTest, DrawingAFrameAllocatesOnlyWhatTheLibraryCallsDo) {
    const int threads = cv::getNumThreads();
    cv::setNumThreads(0);
    ASSERT_TRUE(ScreenImage::available());
    MainWindow window(640, 456 + MainWindow::menuHeight + MainWindow::bottomHeight, "Odrel");
    window.show();
    ASSERT_TRUE(waitUntilViewable(window.getView()));
    // 16:9 frames, shown 640 x 360 between bands of 48 pixels above and below.
    const std::vector<cv::Scalar> colours{cv::Scalar(200, 0, 0), cv::Scalar(0, 200, 0)};
    std::vector<Image> stream;
    for (const cv::Scalar& colour : colours) {
        stream.emplace_back(1280, 720, 3, 0);
        stream.back().get().setTo(colour);
    }
    cv::Mat scaled(360, 640, CV_8UC3);
    cv::Mat screen(360, 640, CV_8UC4);
    int next = 0;
    const long direct = allocationsOf([&] {
        cv::resize(stream[next].get(), scaled, scaled.size(), 0.0, 0.0, cv::INTER_LINEAR);
        cv::cvtColor(scaled, screen, cv::COLOR_BGR2BGRA);
        next = 1 - next;
    });
    Image shown;
    next = 0;
    EXPECT_EQ(allocationsOf([&] {
                  // The frame comes in by swap, as the application hands it over.
                  shown.swap(stream[next]);
                  window.getImage().swap(shown);
                  window.getView().redraw();
                  Fl::flush();
                  window.getImage().swap(shown);
                  shown.swap(stream[next]);
                  next = 1 - next;
              }),
              direct);
    // The last frame drawn is on the screen, the bands around it.
    XSync(fl_display, False);
    const cv::Scalar last = colours[1 - next];
    EXPECT_EQ(shownAt(window.getView(), 320, 228),
              cv::Vec3b(static_cast<uchar>(last[0]), static_cast<uchar>(last[1]),
                        static_cast<uchar>(last[2])));
    EXPECT_EQ(shownAt(window.getView(), 320, 20), cv::Vec3b(32, 32, 32));
    window.hide();
    cv::setNumThreads(threads);
}
