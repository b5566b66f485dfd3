#include "ui/MainWindow.h"

#include "geometry/Point2D.h"
#include "process/MessageLog.h"
#include "ui/ErrorReport.h"
#include "ui/ScreenImage.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <boost/serialization/string.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>

MainWindow::MainWindow(int w, int h, const char* label)
    : Fl_Window(w, h), menuBar(0, 0, w, menuHeight) {
    copy_label(label);
    callback(closed, this);
    view = std::make_unique<SubWindow>(0, menuHeight, w, h - menuHeight - bottomHeight);
    // The view is a window, and a window begins its own group: close it before closing ours.
    view->end();
    begin();
    slider = std::make_unique<Fl_Hor_Slider>(0, h - bottomHeight, w, sliderHeight);
    slider->step(1);
    slider->bounds(0, 0);
    slider->when(FL_WHEN_CHANGED);
    slider->callback(sliderMoved, this);
    // The arrow keys step the video (a menu shortcut); a focused slider would take them.
    slider->clear_visible_focus();
    slider->deactivate();
    statusLine = std::make_unique<Fl_Box>(0, h - statusHeight, w, statusHeight);
    statusLine->box(FL_FLAT_BOX);
    statusLine->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    statusLine->labelsize(12);
    end();
    resizable(view.get());
}

// The children take themselves out of the window's group when they are deleted, so the window
// deletes no child twice.
MainWindow::~MainWindow() {
    statusLine.reset();
    slider.reset();
    view.reset();
}

Image& MainWindow::getImage() {
    return view->getImage();
}

void MainWindow::draw() {
    if (damage() & FL_DAMAGE_ALL) {
        view->redraw();
        draw_child(menuBar);
        draw_child(*slider);
        draw_child(*statusLine);
        return;
    }
    draw_child(menuBar);
    update_child(*slider);
    update_child(*statusLine);
}

void MainWindow::setPlaybackStatus(const std::string& text) {
    playbackStatus = text;
    showStatus();
}

void MainWindow::setTrackingStatus(const std::string& text) {
    trackingStatus = text;
    showStatus();
}

std::string MainWindow::getStatusText() const {
    const char* separator = !playbackStatus.empty() && !trackingStatus.empty() ? " \xc2\xb7 " : "";
    return playbackStatus + separator + trackingStatus;
}

void MainWindow::showStatus() {
    // "@" starts a symbol in a label; doubled it is drawn as itself.
    std::string label;
    for (const char c : " " + getStatusText()) {
        label += c;
        if (c == '@')
            label += '@';
    }
    statusLine->copy_label(label.c_str());
    statusLine->redraw();
}

void MainWindow::setPosition(long frame, long count) {
    if (count <= 0) {
        slider->bounds(0, 0);
        slider->value(0);
        slider->deactivate();
        return;
    }
    slider->bounds(0, static_cast<double>(count - 1));
    slider->value(static_cast<double>(std::clamp(frame, 0L, count - 1)));
    slider->activate();
}

void MainWindow::closed(Fl_Widget* widget, void*) {
    // The toolkit calls a window's callback for Escape as for closing it; closing the main window
    // ends the program, which a key pressed by mistake must not do.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return;
    widget->hide();
}

void MainWindow::sliderMoved(Fl_Widget*, void* data) {
    if (MainWindow* window = static_cast<MainWindow*>(data))
        window->seekTo(std::lround(window->slider->value()));
}

void MainWindow::seekTo(long frame) {
    if (seekHandler)
        ErrorReport::guard([this, frame] { seekHandler(frame); });
}

MainWindow::SubWindow::SubWindow(int x, int y, int w, int h) : Fl_Window(x, y, w, h) {}

MainWindow::SubWindow::~SubWindow() = default;

void MainWindow::SubWindow::setAspectRatioFixed(bool fixed) {
    aspectRatioFixed = fixed;
    redraw();
}

cv::Rect MainWindow::SubWindow::getPictureArea() const {
    const cv::Rect whole(0, 0, w(), h());
    if (!aspectRatioFixed || !image.hasData())
        return whole;
    const cv::Rect roi = image.getROI();
    if (roi.width <= 0 || roi.height <= 0 || w() <= 0 || h() <= 0)
        return whole;
    const double scale =
        std::min(static_cast<double>(w()) / roi.width, static_cast<double>(h()) / roi.height);
    const int width = std::max(1, static_cast<int>(std::lround(roi.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(roi.height * scale)));
    return cv::Rect((w() - width) / 2, (h() - height) / 2, width, height);
}

cv::Point MainWindow::SubWindow::toImage(int x, int y) const {
    const cv::Rect roi = image.getROI();
    const cv::Rect area = getPictureArea();
    const double sx = static_cast<double>(roi.width) / area.width;
    const double sy = static_cast<double>(roi.height) / area.height;
    return cv::Point(static_cast<int>((x - area.x) * sx + roi.x),
                     static_cast<int>((y - area.y) * sy + roi.y));
}

void MainWindow::SubWindow::draw() {
    if ((damage() & FL_DAMAGE_ALL) && image.hasData()) {
        const cv::Rect area = getPictureArea();
        if (area.width > 0 && area.height > 0) {
            scaleIntoBuffer(area);
            drawnArea = area;
        }
    }
    if (!buffer.hasData()) {
        Fl_Window::draw();
        return;
    }
    drawBackgroundAround(drawnArea);
    if (screen.hasData()) {
        screen.draw(drawnArea.x, drawnArea.y);
        return;
    }
    const cv::Mat pixels = buffer.view();
    // One or two bytes a pixel draw grey (of the first byte), three or four draw RGB.
    fl_draw_image(pixels.data, drawnArea.x, drawnArea.y, pixels.cols, pixels.rows,
                  pixels.channels(), static_cast<int>(pixels.step));
}

void MainWindow::SubWindow::scaleIntoBuffer(const cv::Rect& area) {
    cv::Mat source = image.view();
    if (source.depth() != CV_8U) {
        // The toolkit draws bytes: other depths are shown with their value range spread over
        // 0 to 255.
        work.reserve(source.cols, source.rows, source.channels(), 0);
        double low = 0.0;
        double high = 0.0;
        cv::minMaxLoc(source.reshape(1), &low, &high);
        const double alpha = high > low ? 255.0 / (high - low) : 1.0;
        cv::Mat converted = work.view();
        source.convertTo(converted, CV_8U, alpha, -low * alpha);
        source = converted;
    }
    buffer.reserve(area.width, area.height, source.channels(), 0);
    cv::Mat target = buffer.view();
    cv::resize(source, target, target.size(), 0.0, 0.0, cv::INTER_LINEAR);
    // Where the server takes the library's BGRA as it is, the scaled part is converted once,
    // into that layout, and drawn as it stands.
    if (ScreenImage::available()) {
        screen.fill(target);
        return;
    }
    screen = ScreenImage();
    // The library keeps colours as BGR(A), the toolkit draws RGB(A).
    if (target.channels() == 3)
        cv::cvtColor(target, target, cv::COLOR_BGR2RGB);
    else if (target.channels() == 4)
        cv::cvtColor(target, target, cv::COLOR_BGRA2RGBA);
}

void MainWindow::SubWindow::drawBackgroundAround(const cv::Rect& area) {
    if (area == cv::Rect(0, 0, w(), h()))
        return;
    fl_push_clip(0, 0, w(), h());
    fl_color(color());
    fl_rectf(0, 0, w(), area.y);
    fl_rectf(0, area.y + area.height, w(), h() - area.y - area.height);
    fl_rectf(0, area.y, area.x, area.height);
    fl_rectf(area.x + area.width, area.y, w() - area.x - area.width, area.height);
    fl_pop_clip();
}

int MainWindow::SubWindow::handle(int event) {
    if (event == FL_PUSH && image.hasData()) {
        if (Fl::event_button() == FL_LEFT_MOUSE) {
            // With a fixed aspect ratio the background around the picture picks nothing.
            selecting = getPictureArea().contains(cv::Point(Fl::event_x(), Fl::event_y()));
            selection = cv::Point(Fl::event_x(), Fl::event_y());
        } else if (Fl::event_button() == FL_RIGHT_MOUSE) {
            image.setROI(cv::Rect(0, 0, image.get().cols, image.get().rows));
            redraw();
        }
    } else if (event == FL_RELEASE && Fl::event_button() == FL_LEFT_MOUSE) {
        if (selecting && image.hasData()) {
            const int x = Fl::event_x();
            const int y = Fl::event_y();
            ErrorReport::guard([this, x, y] { selectionEnded(x, y); });
        }
        selecting = false;
    }
    return Fl_Window::handle(event);
}

void MainWindow::SubWindow::selectionEnded(int x, int y) {
    // The rectangle between the press and the release point, in view coordinates.
    const cv::Point corner(std::min(selection.x, x), std::min(selection.y, y));
    const cv::Point size(std::abs(x - selection.x), std::abs(y - selection.y));
    const cv::Rect roi = image.getROI();
    const cv::Rect area = getPictureArea();
    const double sx = static_cast<double>(roi.width) / area.width;
    const double sy = static_cast<double>(roi.height) / area.height;
    const cv::Point origin = toImage(corner.x, corner.y);
    const int width = static_cast<int>(size.x * sx);
    const int height = static_cast<int>(size.y * sy);
    if (width > 0 && height > 0) {
        image.setROI(cv::Rect(origin.x, origin.y, width, height));
        redraw();
        return;
    }
    MessageLog::instance().write("Message", std::string("A new Origin was set"));
    if (pickHandler)
        pickHandler(Point2D(origin.x, origin.y));
}
