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
    // Anything but a child's own damage (a window uncovered: FL_DAMAGE_EXPOSE, with the clip
    // region of what was uncovered) leaves the children without damage of their own, so they
    // are drawn whole, as the toolkit's groups do; the view is a window of its own and gets
    // its own expose.
    if (damage() & ~FL_DAMAGE_CHILD) {
        if (damage() & FL_DAMAGE_ALL)
            view->redraw();
        draw_child(menuBar);
        draw_child(*slider);
        draw_child(*statusLine);
        return;
    }
    // A child's own damage (a new status text, the slider moved) draws those children alone;
    // the menu bar is drawn again only when it changed itself.
    update_child(menuBar);
    update_child(*slider);
    update_child(*statusLine);
}

void MainWindow::setPlaybackStatus(const std::string& text) {
    playbackStatus = text;
    showStatus();
}

void MainWindow::setTrackingStatus(const std::string& text) {
    trackingStatus = text;
    if (!statusHeld)
        showStatus();
}

void MainWindow::setMeasureStatus(const std::string& text) {
    measureStatus = text;
    if (!statusHeld)
        showStatus();
}

void MainWindow::setEditStatus(const std::string& text) {
    editStatus = text;
    if (!statusHeld)
        showStatus();
}

void MainWindow::holdStatus(bool held) {
    const bool released = statusHeld && !held;
    statusHeld = held;
    if (released)
        showStatus();
}

std::string MainWindow::getStatusText() const {
    std::string text;
    for (const std::string* part : {&playbackStatus, &trackingStatus, &measureStatus, &editStatus})
        if (!part->empty())
            text += (text.empty() ? "" : " \xc2\xb7 ") + *part;
    return text;
}

void MainWindow::showStatus() {
    // "@" starts a symbol in a label; doubled it is drawn as itself.
    std::string label;
    for (const char c : " " + getStatusText()) {
        label += c;
        if (c == '@')
            label += '@';
    }
    // The same text again leaves the line as it is drawn.
    if (statusLine->label() && label == statusLine->label())
        return;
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

MainWindow::SubWindow::SubWindow(int x, int y, int w, int h) : Fl_Window(x, y, w, h) {
    // Without a picture the view is one band.
    color(bandColour);
}

MainWindow::SubWindow::~SubWindow() {
    Fl::remove_timeout(fitLater, this);
}

void MainWindow::SubWindow::setAspectRatioFixed(bool fixed) {
    aspectRatioFixed = fixed;
    fittedShape = cv::Size();
    fitWindow();
    redraw();
}

void MainWindow::SubWindow::fitLater(void* view) {
    static_cast<SubWindow*>(view)->fitWindow();
}

void MainWindow::SubWindow::fitWindow() {
    fitPending = false;
    Fl_Window* top = window();
    if (!aspectRatioFixed || !image.hasData() || !top || w() <= 0 || h() <= 0)
        return;
    const cv::Size shape = image.get().size();
    fittedShape = shape;
    // The view takes every change of the window's size, so the window changes by what the view
    // must change.
    int width = w();
    int height = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(width) * shape.height / shape.width)));
    int screenX = 0, screenY = 0, screenW = 0, screenH = 0;
    Fl::screen_work_area(screenX, screenY, screenW, screenH, top->x(), top->y());
    const int room = screenH - (top->h() - h());
    if (height > room && room > 0) {
        height = room;
        width = std::max(1, static_cast<int>(std::lround(static_cast<double>(room) * shape.width /
                                                         shape.height)));
    }
    if (width != w() || height != h())
        top->size(top->w() - w() + width, top->h() - h() + height);
}

cv::Rect MainWindow::SubWindow::getPictureArea() const {
    const cv::Rect whole(0, 0, w(), h());
    if (!image.hasData())
        return whole;
    const cv::Rect roi = image.getROI();
    if (roi.width <= 0 || roi.height <= 0 || w() <= 0 || h() <= 0)
        return whole;
    const double scale =
        std::min(static_cast<double>(w()) / roi.width, static_cast<double>(h()) / roi.height);
    const int width = std::clamp(static_cast<int>(std::lround(roi.width * scale)), 1, w());
    const int height = std::clamp(static_cast<int>(std::lround(roi.height * scale)), 1, h());
    return cv::Rect((w() - width) / 2, (h() - height) / 2, width, height);
}

cv::Point MainWindow::SubWindow::toImage(int x, int y) const {
    const cv::Rect roi = image.getROI();
    const cv::Rect area = getPictureArea();
    // The part is scaled to the area as the imaging library resizes: the centre of a screen
    // pixel lies at (x - area.x + 0.5) * roi.width / area.width in the part, and the picture
    // pixel there is the one the screen pixel mostly shows.
    const double px = (x - area.x + 0.5) * roi.width / area.width;
    const double py = (y - area.y + 0.5) * roi.height / area.height;
    return cv::Point(roi.x + std::clamp(static_cast<int>(std::floor(px)), 0, roi.width - 1),
                     roi.y + std::clamp(static_cast<int>(std::floor(py)), 0, roi.height - 1));
}

void MainWindow::SubWindow::draw() {
    // A picture of another shape resizes the window when the aspect ratio is fixed; a window is
    // not resized while it draws, so that waits for the toolkit's next turn.
    if (aspectRatioFixed && !fitPending && image.hasData() && image.get().size() != fittedShape) {
        fitPending = true;
        Fl::add_timeout(0.0, fitLater, this);
    }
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
    drawBands(drawnArea);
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

void MainWindow::SubWindow::drawBands(const cv::Rect& area) {
    if (area == cv::Rect(0, 0, w(), h()))
        return;
    fl_color(bandColour);
    fl_rectf(0, 0, w(), area.y);
    fl_rectf(0, area.y + area.height, w(), h() - area.y - area.height);
    fl_rectf(0, area.y, area.x, area.height);
    fl_rectf(area.x + area.width, area.y, w() - area.x - area.width, area.height);
}

bool MainWindow::SubWindow::getPointerPosition(Point2D& point) const {
    if (!pointerKnown || !image.hasData())
        return false;
    const cv::Point at = toImage(pointer.x, pointer.y);
    point = Point2D(at.x, at.y);
    return true;
}

int MainWindow::SubWindow::handle(int event) {
    const int x = Fl::event_x();
    const int y = Fl::event_y();
    if (event == FL_ENTER || event == FL_MOVE || event == FL_DRAG || event == FL_PUSH) {
        if (image.hasData() && getPictureArea().contains(cv::Point(x, y))) {
            pointer = cv::Point(x, y);
            pointerKnown = true;
        }
    }
    if (event == FL_PUSH && image.hasData()) {
        if (Fl::event_button() == FL_LEFT_MOUSE) {
            ErrorReport::guard([this, x, y] { pressed(x, y); });
        } else if (Fl::event_button() == FL_RIGHT_MOUSE) {
            image.setROI(cv::Rect(0, 0, image.get().cols, image.get().rows));
            redraw();
        }
    } else if (event == FL_RELEASE && Fl::event_button() == FL_LEFT_MOUSE) {
        if (dragged != 0 && image.hasData())
            ErrorReport::guard([this, x, y] { dragEnded(x, y); });
        else if (selecting && image.hasData())
            ErrorReport::guard([this, x, y] { selectionEnded(x, y); });
        selecting = false;
        dragged = 0;
    }
    const int used = Fl_Window::handle(event);
    // Taking the pointer's entry has the toolkit send its moves here, which keeps the position
    // the Remove Point command works from.
    return event == FL_ENTER || event == FL_MOVE ? 1 : used;
}

void MainWindow::SubWindow::pressed(int x, int y) {
    selecting = false;
    dragged = 0;
    adding = (Fl::event_state() & FL_SHIFT) != 0;
    // The bands around the picture pick, drag and zoom nothing.
    const cv::Rect area = getPictureArea();
    if (!area.contains(cv::Point(x, y)))
        return;
    selection = cv::Point(x, y);
    if (!adding && grabHandler && moveHandler) {
        const cv::Point at = toImage(x, y);
        // The reach is screen pixels: in picture pixels it shrinks as the zoom grows.
        const double reach = grabReach * image.getROI().width / area.width;
        dragged = grabHandler(Point2D(at.x, at.y), reach);
        if (dragged != 0)
            return;
    }
    selecting = true;
}

void MainWindow::SubWindow::dragEnded(int x, int y) {
    // A point let go past the picture's edge lands on the edge.
    const cv::Rect area = getPictureArea();
    const cv::Point at = toImage(std::clamp(x, area.x, area.x + area.width - 1),
                                 std::clamp(y, area.y, area.y + area.height - 1));
    const unsigned number = dragged;
    dragged = 0;
    moveHandler(number, Point2D(at.x, at.y));
}

void MainWindow::SubWindow::selectionEnded(int x, int y) {
    // The rectangle between the press and the release point, in view coordinates, kept to the
    // picture area: a drag past the picture zooms up to its edge.
    const cv::Rect area = getPictureArea();
    const auto keep = [&area](int vx, int vy) {
        return cv::Point(std::clamp(vx, area.x, area.x + area.width),
                         std::clamp(vy, area.y, area.y + area.height));
    };
    const cv::Point press = keep(selection.x, selection.y);
    const cv::Point release = keep(x, y);
    const cv::Point corner(std::min(press.x, release.x), std::min(press.y, release.y));
    const cv::Point size(std::abs(release.x - press.x), std::abs(release.y - press.y));
    // The zoom runs between the picture's pixel edges nearest to the rectangle's edges.
    const cv::Rect roi = image.getROI();
    const double sx = static_cast<double>(roi.width) / area.width;
    const double sy = static_cast<double>(roi.height) / area.height;
    const auto edge = [](int view, int start, double scale, int origin) {
        return origin + static_cast<int>(std::lround((view - start) * scale));
    };
    const cv::Rect zoom(
        cv::Point(edge(corner.x, area.x, sx, roi.x), edge(corner.y, area.y, sy, roi.y)),
        cv::Point(edge(corner.x + size.x, area.x, sx, roi.x),
                  edge(corner.y + size.y, area.y, sy, roi.y)));
    if (zoom.width > 0 && zoom.height > 0) {
        image.setROI(zoom);
        redraw();
        return;
    }
    // Too small a rectangle is a click at its corner.
    const cv::Point origin = toImage(corner.x, corner.y);
    if (adding) {
        if (addHandler)
            addHandler(Point2D(origin.x, origin.y));
        return;
    }
    MessageLog::instance().write("Message", std::string("A new Origin was set"));
    if (pickHandler)
        pickHandler(Point2D(origin.x, origin.y));
}
