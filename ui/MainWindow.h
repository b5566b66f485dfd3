#pragma once

#include "imaging/Image.h"
#include "ui/ScreenImage.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Hor_Slider.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <memory>
#include <string>

class Point2D;

// The program's main window: the menu bar at the top, the image view below it, which takes
// every change of the window's size, then the position slider of a video and the status line.
class MainWindow : public Fl_Window {
public:
    class SubWindow;
    // Called with the frame number (from 0) the user moved the position slider to.
    using SeekHandler = std::function<void(long frame)>;
    // Called with the picture pixel the user clicked in the view, to follow from there.
    using PickHandler = std::function<void(const Point2D& point)>;
    // Called at a left press on the picture with the picture pixel pressed and how far from it,
    // in picture pixels, a point counts as pressed; returns the number of the point to drag from
    // there, or 0 when the press is a click (no point there, or points cannot be moved now).
    using GrabHandler = std::function<unsigned(const Point2D& point, double reach)>;
    // Called with the number of the point dragged and the picture pixel it was let go at.
    using MoveHandler = std::function<void(unsigned number, const Point2D& point)>;

    static constexpr int menuHeight = 24;
    static constexpr int sliderHeight = 18;
    static constexpr int statusHeight = 20;
    // The height below the view: the slider and the status line.
    static constexpr int bottomHeight = sliderHeight + statusHeight;

    // The window is labelled with a copy of label; the menu bar starts empty, the slider is
    // inactive and the status line empty. Closing it (the window manager, hide()) hides it;
    // Escape does not, as the toolkit's windows otherwise do.
    MainWindow(int w, int h, const char* label);
    ~MainWindow() override;

    // The view's picture. The application swaps every processed frame into it.
    Image& getImage();
    SubWindow& getView() { return *view; }
    Fl_Menu_Bar& getMenuBar() { return menuBar; }

    // The status line shows the playback text, the tracking text, the measure text and the edit
    // text (what the last change of the points did), those that are not empty, with " · "
    // between them.
    void setPlaybackStatus(const std::string& text);
    void setTrackingStatus(const std::string& text);
    void setMeasureStatus(const std::string& text);
    void setEditStatus(const std::string& text);
    const std::string& getPlaybackStatus() const { return playbackStatus; }
    const std::string& getTrackingStatus() const { return trackingStatus; }
    const std::string& getMeasureStatus() const { return measureStatus; }
    const std::string& getEditStatus() const { return editStatus; }
    // The text the status line shows (while held: shows when it is next drawn).
    std::string getStatusText() const;
    // While the status is held (a video playing), the tracking, measure and edit texts set are
    // kept but drawn only with the next playback text, so that the line changes at most as often
    // as that text; setting the playback text always draws, and releasing the hold draws at once.
    void holdStatus(bool held);
    Fl_Box& getStatusLine() { return *statusLine; }

    // The position slider: frames 0 to count - 1 with the shown one at frame; inactive when
    // count is 0 (no video, or one whose length is not known). Moving it by hand calls the
    // seek handler; setting it here does not.
    void setPosition(long frame, long count);
    void setSeekHandler(SeekHandler handler) { seekHandler = std::move(handler); }
    Fl_Hor_Slider& getPositionSlider() { return *slider; }

protected:
    void draw() override;

private:
    static void closed(Fl_Widget* widget, void* window);
    static void sliderMoved(Fl_Widget* widget, void* window);
    void seekTo(long frame);
    void showStatus();

    Fl_Menu_Bar menuBar;
    std::unique_ptr<SubWindow> view;
    std::unique_ptr<Fl_Hor_Slider> slider;
    std::unique_ptr<Fl_Box> statusLine;
    std::string playbackStatus;
    std::string trackingStatus;
    std::string measureStatus;
    std::string editStatus;
    bool statusHeld = false;
    SeekHandler seekHandler;
};

// The image view: shows the zoomed part of its picture (the picture's region of interest, the
// whole picture at first) at its own aspect ratio, as large as the view allows and centred; the
// bands left beside or above and below it are drawn in bandColour. A zoom shows exactly the
// dragged part, at that part's own shape. A left click on the picture picks the point to follow
// and a Shift+click adds one; a left drag over it zooms into the dragged rectangle, except from
// a point the grab handler names (within grabReach screen pixels of it), which is dragged and
// moved where it is let go; a right click shows the whole picture; a press on a band does none
// of these. The view keeps where the pointer was last over the picture.
class MainWindow::SubWindow : public Fl_Window {
public:
    // The colour of the bands around the picture: dark grey, red, green and blue 32 (a toolkit
    // colour holds red, green and blue in its top three bytes).
    static constexpr Fl_Color bandColour = 0x20202000;
    // How near a press must be to a point, in screen pixels, to drag it.
    static constexpr double grabReach = 8.0;

    SubWindow(int x, int y, int w, int h);
    ~SubWindow() override;

    Image& getImage() { return image; }
    // Who is told of the point a click picks; without one a click picks nothing.
    void setPickHandler(PickHandler handler) { pickHandler = std::move(handler); }
    // Who is told of the point a Shift+click adds; without one it adds nothing.
    void setAddHandler(PickHandler handler) { addHandler = std::move(handler); }
    // Who says which point a press drags, and who moves it; without both no point is dragged.
    void setGrabHandler(GrabHandler handler) { grabHandler = std::move(handler); }
    void setMoveHandler(MoveHandler handler) { moveHandler = std::move(handler); }
    // The picture pixel under the pointer where it was last over the picture (with the zoom
    // shown now): true with it, false when the pointer has not been over this picture.
    bool getPointerPosition(Point2D& point) const;
    // With a fixed aspect ratio the window around the view takes the shape of the whole picture:
    // it keeps its width and takes the height that gives the view the picture's shape (less
    // width where that height would not fit on the screen), when the option is set and whenever
    // a picture of another shape is shown. The user may still resize the window; the picture
    // keeps its shape in the view either way.
    void setAspectRatioFixed(bool fixed);
    bool isAspectRatioFixed() const { return aspectRatioFixed; }

    // The rectangle of the view, in view coordinates, that shows the zoomed part of the picture:
    // the largest of the part's shape inside the view (sides rounded to whole pixels), centred
    // (the odd pixel of a band goes right or below). The whole view without a picture.
    cv::Rect getPictureArea() const;
    // The picture pixel drawn at a view position: the one under the centre of that screen
    // pixel, kept inside the zoomed part. Meant for positions inside the picture area.
    cv::Point toImage(int x, int y) const;

    int handle(int event) override;

protected:
    void draw() override;

private:
    static void fitLater(void* view);
    void fitWindow();
    void scaleIntoBuffer(const cv::Rect& area);
    void drawBands(const cv::Rect& area);
    void selectionEnded(int x, int y);
    void pressed(int x, int y);
    void dragEnded(int x, int y);

    Image image;
    // The zoomed part scaled to the picture area: in the server's own layout in screen when
    // the server takes the library's BGRA (ScreenImage), else in buffer in the toolkit's
    // colour order. Kept for partial redraws; buffer grows only, and screen keeps its pixels
    // while the area keeps its size, so a steady stream of frames allocates nothing here.
    Image buffer;
    ScreenImage screen;
    // The zoomed part brought to 8 bits, for pictures of other depths.
    Image work;
    cv::Rect drawnArea;
    // The press point of a left drag, in view coordinates; valid while selecting.
    cv::Point selection;
    bool selecting = false;
    // Whether the press being dragged adds a point when it ends as a click (Shift was held).
    bool adding = false;
    // The number of the point being dragged; 0 while none is.
    unsigned dragged = 0;
    // The last view position of the pointer over the picture; valid while pointerKnown.
    cv::Point pointer;
    bool pointerKnown = false;
    bool aspectRatioFixed = false;
    // The picture size the window was last fitted to, while the aspect ratio is fixed; and
    // whether a fit waits for the toolkit's next turn (a window is not resized while drawing).
    cv::Size fittedShape;
    bool fitPending = false;
    PickHandler pickHandler;
    PickHandler addHandler;
    GrabHandler grabHandler;
    MoveHandler moveHandler;
};
