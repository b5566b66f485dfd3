#pragma once

#include "imaging/Image.h"

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include <memory>

// The program's main window: the menu bar at the top and the image view below it, which takes
// every change of the window's size.
class MainWindow : public Fl_Window {
public:
    class SubWindow;

    static constexpr int menuHeight = 24;

    // The window is labelled with a copy of label; the menu bar starts empty.
    MainWindow(int w, int h, const char* label);
    ~MainWindow() override;

    // The view's picture. The application swaps every processed frame into it.
    Image& getImage();
    SubWindow& getView() { return *view; }
    Fl_Menu_Bar& getMenuBar() { return menuBar; }

protected:
    void draw() override;

private:
    Fl_Menu_Bar menuBar;
    std::unique_ptr<SubWindow> view;
};

// The image view: shows the zoomed part of its picture (the picture's region of interest) in
// the whole view, or undistorted and centred when the aspect ratio is fixed. A left click picks
// the point to follow, a left drag zooms into a rectangle, a right click shows the whole picture.
class MainWindow::SubWindow : public Fl_Window {
public:
    SubWindow(int x, int y, int w, int h);
    ~SubWindow() override;

    Image& getImage() { return image; }

    // With a fixed aspect ratio the zoomed part keeps its shape inside the view and the rest of
    // the view shows the background; otherwise it is stretched to fill the view.
    void setAspectRatioFixed(bool fixed);
    bool isAspectRatioFixed() const { return aspectRatioFixed; }

    // The rectangle of the view, in view coordinates, that shows the zoomed part of the picture.
    cv::Rect getPictureArea() const;
    // The picture pixel under a view position, truncated towards zero.
    cv::Point toImage(int x, int y) const;

    int handle(int event) override;

protected:
    void draw() override;

private:
    void scaleIntoBuffer(const cv::Rect& area);
    void drawBackgroundAround(const cv::Rect& area);
    void selectionEnded(int x, int y);

    Image image;
    // The picture as drawn: the zoomed part scaled to the picture area, in the toolkit's colour
    // order. Kept for partial redraws; grows only.
    Image buffer;
    // The zoomed part brought to 8 bits, for pictures of other depths.
    Image work;
    cv::Rect drawnArea;
    // The press point of a left drag, in view coordinates; valid while selecting.
    cv::Point selection;
    bool selecting = false;
    bool aspectRatioFixed = false;
};
