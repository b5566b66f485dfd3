#include <gtest/gtest.h>

#include "MessageCapture.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/MessageLog.h"
#include "ui/MainWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>
#include <opencv2/imgproc.hpp>

#include <algorithm>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Sends a mouse event to the view at a view position, as the toolkit would deliver it.
void mouse(MainWindow::SubWindow& view, int event, int button, int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_keysym = FL_Button + button;
    view.handle(event);
}

void click(MainWindow::SubWindow& view, int button, int x, int y) {
    mouse(view, FL_PUSH, button, x, y);
    mouse(view, FL_RELEASE, button, x, y);
}

void drag(MainWindow::SubWindow& view, int x0, int y0, int x1, int y1) {
    mouse(view, FL_PUSH, FL_LEFT_MOUSE, x0, y0);
    mouse(view, FL_DRAG, FL_LEFT_MOUSE, x1, y1);
    mouse(view, FL_RELEASE, FL_LEFT_MOUSE, x1, y1);
}

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        window.getImage().swap(picture);
        view().setPickHandler([this](const Point2D& point) { points.push_back(point); });
    }

    MainWindow::SubWindow& view() { return window.getView(); }

    // The points the view picked.
    std::vector<Point2D> points;
    MainWindow window{640, 480 + MainWindow::bottomHeight, "Odrel"};
    Image picture{640, 480, 3, 0};
    MessageCapture log;
};

TEST_F(MainWindowTest, LaysOutTheMenuBarAboveAResizableViewAboveTheSliderAndTheStatusLine) {
    EXPECT_STREQ(window.label(), "Odrel");
    EXPECT_EQ(window.getMenuBar().y(), 0);
    EXPECT_EQ(window.getMenuBar().h(), 24);
    EXPECT_EQ(window.getMenuBar().w(), 640);
    EXPECT_EQ(view().y(), 24);
    EXPECT_EQ(view().h(), 456);
    Fl_Hor_Slider& slider = window.getPositionSlider();
    EXPECT_EQ(slider.y(), 480);
    EXPECT_EQ(slider.h(), MainWindow::sliderHeight);
    EXPECT_EQ(window.getStatusLine().y(), 480 + MainWindow::sliderHeight);
    EXPECT_EQ(window.getStatusLine().h(), MainWindow::statusHeight);
    EXPECT_EQ(window.resizable(), &view());
    window.size(800, 600 + MainWindow::bottomHeight);
    EXPECT_EQ(view().w(), 800);
    EXPECT_EQ(view().h(), 576);
    EXPECT_EQ(window.getMenuBar().h(), 24);
    // The slider and the status line keep their height at the bottom and take the width.
    EXPECT_EQ(slider.y(), 600);
    EXPECT_EQ(slider.w(), 800);
    EXPECT_EQ(slider.h(), MainWindow::sliderHeight);
    EXPECT_EQ(window.getStatusLine().y(), 600 + MainWindow::sliderHeight);
    EXPECT_EQ(window.getStatusLine().w(), 800);
    EXPECT_EQ(window.getStatusLine().h(), MainWindow::statusHeight);
}

TEST_F(MainWindowTest, TheStatusLineShowsPlaybackThenTrackingWithADotBetweenWhenBothAreSet) {
    EXPECT_EQ(window.getStatusText(), "");
    window.setPlaybackStatus("frame 123 / 250 \xc2\xb7 4.920 s \xc2\xb7 paused");
    EXPECT_EQ(window.getStatusText(), "frame 123 / 250 \xc2\xb7 4.920 s \xc2\xb7 paused");
    window.setTrackingStatus("following");
    EXPECT_EQ(window.getPlaybackStatus(), "frame 123 / 250 \xc2\xb7 4.920 s \xc2\xb7 paused");
    EXPECT_EQ(window.getTrackingStatus(), "following");
    EXPECT_EQ(window.getStatusText(),
              "frame 123 / 250 \xc2\xb7 4.920 s \xc2\xb7 paused \xc2\xb7 following");
    window.setPlaybackStatus("");
    EXPECT_EQ(window.getStatusText(), "following");
    // The label shows the text; an "@" is drawn as itself, not as a symbol.
    window.setTrackingStatus("lost @ frame 7");
    EXPECT_STREQ(window.getStatusLine().label(), " lost @@ frame 7");
    window.setTrackingStatus("");
    EXPECT_EQ(window.getStatusText(), "");
}

// Held, the line keeps what it shows until the playback text comes, which draws every text
// set meanwhile; released, it shows them at once and follows each change again.
TEST_F(MainWindowTest, AHeldStatusLineChangesOnlyWithThePlaybackTextOrWhenReleased) {
    const char* const dot = " \xc2\xb7 ";
    const auto label = [this] { return std::string(window.getStatusLine().label()); };
    window.setPlaybackStatus("frame 1 / 9");
    window.holdStatus(true);
    window.setTrackingStatus("tracking 1/1 points");
    window.setMeasureStatus("d 3 px");
    EXPECT_EQ(label(), " frame 1 / 9");
    EXPECT_EQ(window.getStatusText(),
              std::string("frame 1 / 9") + dot + "tracking 1/1 points" + dot + "d 3 px");
    window.setPlaybackStatus("frame 2 / 9");
    const std::string second =
        std::string(" frame 2 / 9") + dot + "tracking 1/1 points" + dot + "d 3 px";
    EXPECT_EQ(label(), second);
    window.setEditStatus("P1 moved");
    window.setTrackingStatus("tracking 0/1 points");
    EXPECT_EQ(label(), second);
    window.holdStatus(false);
    EXPECT_EQ(label(), " " + window.getStatusText());
    EXPECT_NE(label().find("P1 moved"), std::string::npos);
    window.setMeasureStatus("");
    EXPECT_EQ(label(), " " + window.getStatusText());
    EXPECT_EQ(label().find("d 3 px"), std::string::npos);
}

TEST_F(MainWindowTest, ThePositionSliderSeeksOnlyWhenMovedAndIsInactiveWithoutALength) {
    Fl_Hor_Slider& slider = window.getPositionSlider();
    EXPECT_FALSE(slider.active());
    std::vector<long> seeks;
    window.setSeekHandler([&seeks](long frame) { seeks.push_back(frame); });
    window.setPosition(12, 250);
    EXPECT_TRUE(slider.active());
    EXPECT_EQ(slider.value(), 12);
    EXPECT_EQ(slider.maximum(), 249);
    EXPECT_TRUE(seeks.empty());
    // It never takes the keyboard focus: the arrow keys step the video.
    EXPECT_EQ(slider.visible_focus(), 0u);
    slider.value(100);
    slider.do_callback();
    EXPECT_EQ(seeks, std::vector<long>{100});
    window.setPosition(0, 0);
    EXPECT_FALSE(slider.active());
}

TEST_F(MainWindowTest, AClickPicksThePointUnderItAndLogsANewOrigin) {
    click(view(), FL_LEFT_MOUSE, 100, 50);
    ASSERT_EQ(points.size(), 1u);
    // The 640 x 480 picture is shown 608 x 456 from x 16; the pixel under the click's centre.
    EXPECT_EQ(points[0].getX(), 88); // trunc((100 - 16 + 0.5) * 640 / 608)
    EXPECT_EQ(points[0].getY(), 53); // trunc((50 + 0.5) * 480 / 456)
    EXPECT_EQ(log.text(), "<Message>A new Origin was set</Message>\n");
}

TEST_F(MainWindowTest, AClickInAZoomMapsThroughTheZoom) {
    window.getImage().setROI(cv::Rect(320, 240, 320, 240));
    // The 320 x 240 part is shown 608 x 456 from x 16: its last pixel ends at x 623.
    click(view(), FL_LEFT_MOUSE, 623, 456 - 1);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].getX(), 320 + 319); // trunc((623 - 16 + 0.5) * 320 / 608 + 320)
    EXPECT_EQ(points[0].getY(), 240 + 239); // trunc((455 + 0.5) * 240 / 456 + 240)
}

TEST_F(MainWindowTest, AHorizontalDragCountsAsAClickAtItsLeftEnd) {
    drag(view(), 300, 50, 100, 50);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].getX(), 88);
    EXPECT_EQ(points[0].getY(), 53);
    EXPECT_EQ(window.getImage().getROI(), cv::Rect(0, 0, 640, 480));
}

struct Drag {
    int x0, y0, x1, y1;
};
std::ostream& operator<<(std::ostream& out, const Drag& d) {
    return out << d.x0 << "," << d.y0 << " to " << d.x1 << "," << d.y1;
}

class MainWindowDragTest : public MainWindowTest, public testing::WithParamInterface<Drag> {};

TEST_P(MainWindowDragTest, ADragZoomsIntoTheMappedRectangle) {
    const Drag d = GetParam();
    drag(view(), d.x0, d.y0, d.x1, d.y1);
    // The view's rectangle from (100, 100) to (300, 200), in the picture shown 608 x 456 from
    // x 16: the picture's edges nearest to (100 - 16) * 640 / 608 = 88.4, 284 * 640 / 608 =
    // 298.9, 100 * 480 / 456 = 105.3 and 200 * 480 / 456 = 210.5.
    EXPECT_EQ(window.getImage().getROI(), cv::Rect(88, 105, 299 - 88, 211 - 105));
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(log.text().empty());
}

INSTANTIATE_TEST_SUITE_P(BothDirections, MainWindowDragTest,
                         testing::Values(Drag{300, 200, 100, 100}, Drag{100, 100, 300, 200},
                                         Drag{100, 200, 300, 100}));

TEST_F(MainWindowTest, ADragPastThePictureIsClippedToIt) {
    drag(view(), 600, 400, 900, 700);
    // From the edges nearest to (600 - 16) * 640 / 608 = 614.7 and 400 * 480 / 456 = 421.1 to
    // the picture's own right and bottom edges.
    EXPECT_EQ(window.getImage().getROI(), cv::Rect(615, 421, 640 - 615, 480 - 421));
}

TEST_F(MainWindowTest, ARightClickShowsTheWholePictureAgain) {
    drag(view(), 100, 100, 300, 200);
    ASSERT_NE(window.getImage().getROI(), cv::Rect(0, 0, 640, 480));
    click(view(), FL_RIGHT_MOUSE, 10, 10);
    EXPECT_EQ(window.getImage().getROI(), cv::Rect(0, 0, 640, 480));
    EXPECT_TRUE(points.empty());
}

TEST_F(MainWindowTest, MouseEventsOnAnEmptyViewDoNothing) {
    Image().swap(window.getImage());
    click(view(), FL_LEFT_MOUSE, 100, 50);
    click(view(), FL_RIGHT_MOUSE, 100, 50);
    drag(view(), 100, 100, 300, 200);
    EXPECT_TRUE(points.empty());
    EXPECT_FALSE(window.getImage().hasData());
    EXPECT_TRUE(log.text().empty());
}

// What the view draws, rendered off the screen (other windows on the display cannot cover it),
// as RGB rows.
std::vector<unsigned char> render(MainWindow::SubWindow& view) {
    // Only a shown window draws.
    view.window()->show();
    Fl_Image_Surface surface(view.w(), view.h());
    surface.set_current();
    view.damage(FL_DAMAGE_ALL);
    surface.draw(&view);
    std::unique_ptr<Fl_RGB_Image> image(surface.image());
    Fl_Display_Device::display_device()->set_current();
    const auto* data = reinterpret_cast<const unsigned char*>(image->data()[0]);
    return std::vector<unsigned char>(data, data + image->w() * image->h() * image->d());
}

std::vector<unsigned char> pixelAt(MainWindow::SubWindow& view,
                                   const std::vector<unsigned char>& rgb, int x, int y) {
    const auto* p = rgb.data() + (y * view.w() + x) * 3;
    return std::vector<unsigned char>(p, p + 3);
}

struct Colour {
    int channels;
    int depthCode;
    cv::Scalar value; // in the picture's own channel order
    int r, g, b;      // expected on screen
};
std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << c.channels << " channels of depth " << c.depthCode;
}

class MainWindowDrawTest : public MainWindowTest, public testing::WithParamInterface<Colour> {};

TEST_P(MainWindowDrawTest, DrawsThePictureInTheToolkitsColourOrder) {
    const Colour c = GetParam();
    Image shown(64, 48, c.channels, c.depthCode);
    shown.get().setTo(c.value);
    if (c.depthCode != 0) // a second value, so that the range spreads over 0 to 255
        shown.get()(cv::Rect(0, 0, 1, 1)).setTo(cv::Scalar::all(0));
    window.getImage().swap(shown);
    const std::vector<unsigned char> rgb = render(view());
    EXPECT_EQ(pixelAt(view(), rgb, 320, 228),
              std::vector<unsigned char>({static_cast<unsigned char>(c.r),
                                          static_cast<unsigned char>(c.g),
                                          static_cast<unsigned char>(c.b)}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, MainWindowDrawTest,
                         testing::Values(Colour{3, 0, cv::Scalar(200, 100, 10), 10, 100, 200},
                                         Colour{1, 0, cv::Scalar(77), 77, 77, 77},
                                         Colour{4, 0, cv::Scalar(200, 100, 10, 0), 10, 100, 200},
                                         Colour{1, 2, cv::Scalar(4000), 255, 255, 255}));

// Closing the main window ends the program; Escape, which closes the toolkit's other windows,
// leaves it open.
TEST_F(MainWindowTest, EscapeLeavesTheWindowOpenAndClosingItHidesIt) {
    window.show();
    Fl::flush();
    Fl::e_keysym = FL_Escape;
    Fl::e_text = const_cast<char*>("\x1b");
    Fl::e_length = 1;
    EXPECT_EQ(Fl::handle(FL_KEYBOARD, &window), 1);
    EXPECT_TRUE(window.shown());
    Fl::handle(FL_CLOSE, &window);
    EXPECT_FALSE(window.shown());
}

TEST_F(MainWindowTest, AnEmptiedViewKeepsShowingTheLastPicture) {
    window.getImage().get().setTo(cv::Scalar(0, 255, 0));
    render(view());
    Image().swap(window.getImage());
    const std::vector<unsigned char> rgb = render(view());
    EXPECT_EQ(pixelAt(view(), rgb, 100, 100), std::vector<unsigned char>({0, 255, 0}));
}

// A black picture with a white disc of the given radius about (cx, cy).
Image discPicture(int width, int height, int cx, int cy, int radius) {
    Image picture(width, height, 3, 0);
    picture.get().setTo(cv::Scalar::all(0));
    cv::circle(picture.get(), cv::Point(cx, cy), radius, cv::Scalar::all(255), cv::FILLED,
               cv::LINE_8);
    return picture;
}

// The bounding box of the drawn pixels brighter than half.
cv::Rect brightBox(MainWindow::SubWindow& view, const std::vector<unsigned char>& rgb) {
    int left = view.w(), top = view.h(), right = -1, bottom = -1;
    for (int y = 0; y < view.h(); ++y)
        for (int x = 0; x < view.w(); ++x)
            if (pixelAt(view, rgb, x, y)[1] > 127) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

const std::vector<unsigned char> band{32, 32, 32};
const std::vector<unsigned char> black{0, 0, 0};

// The band pixels just outside the area and the picture pixels just inside it.
void expectBandsAround(MainWindow::SubWindow& view, const std::vector<unsigned char>& rgb,
                       const cv::Rect& area) {
    const int cx = area.x + area.width / 2;
    const int cy = area.y + area.height / 2;
    if (area.x > 0) {
        EXPECT_EQ(pixelAt(view, rgb, 0, cy), band);
        EXPECT_EQ(pixelAt(view, rgb, area.x - 1, cy), band);
        EXPECT_EQ(pixelAt(view, rgb, area.x + area.width, cy), band);
        EXPECT_EQ(pixelAt(view, rgb, view.w() - 1, cy), band);
    }
    if (area.y > 0) {
        EXPECT_EQ(pixelAt(view, rgb, cx, 0), band);
        EXPECT_EQ(pixelAt(view, rgb, cx, area.y - 1), band);
        EXPECT_EQ(pixelAt(view, rgb, cx, area.y + area.height), band);
        EXPECT_EQ(pixelAt(view, rgb, cx, view.h() - 1), band);
    }
    for (const cv::Point corner :
         {area.tl(), cv::Point(area.x + area.width - 1, area.y),
          cv::Point(area.x, area.y + area.height - 1), area.br() - cv::Point(1, 1)})
        EXPECT_EQ(pixelAt(view, rgb, corner.x, corner.y), black) << corner;
}

// Clicks at the given view positions; each must pick the picture pixel whose drawn square, part
// pixel p of the part shown in area covering area.x + p * area.width / part.width up to the next,
// holds the centre of the clicked screen pixel.
void expectClicksPickThePixelDrawnThere(MainWindow::SubWindow& view, std::vector<Point2D>& points,
                                        const cv::Rect& part, const cv::Rect& area) {
    const std::vector<cv::Point> positions{
        area.tl(), area.br() - cv::Point(1, 1), (area.tl() + area.br()) / 2,
        cv::Point(area.x + area.width / 3, area.y + area.height * 4 / 5)};
    for (const cv::Point& at : positions) {
        points.clear();
        click(view, FL_LEFT_MOUSE, at.x, at.y);
        ASSERT_EQ(points.size(), 1u) << at;
        const double px = points[0].getX() - part.x;
        const double py = points[0].getY() - part.y;
        const double sx = static_cast<double>(area.width) / part.width;
        const double sy = static_cast<double>(area.height) / part.height;
        EXPECT_LE(area.x + px * sx, at.x + 0.5) << at;
        EXPECT_GT(area.x + (px + 1) * sx, at.x + 0.5) << at;
        EXPECT_LE(area.y + py * sy, at.y + 0.5) << at;
        EXPECT_GT(area.y + (py + 1) * sy, at.y + 0.5) << at;
    }
}

struct Placement {
    cv::Size picture;
    cv::Size view;
    cv::Rect area; // worked out by hand: the largest of the picture's shape, centred
};
std::ostream& operator<<(std::ostream& out, const Placement& p) {
    return out << p.picture << " in " << p.view;
}

class MainWindowPlacementTest : public MainWindowTest,
                                public testing::WithParamInterface<Placement> {};

// The picture keeps its shape in a view of any shape: a disc stays round, the bands are drawn in
// the band colour, and a click picks the pixel drawn under it; a click on a band picks nothing.
TEST_P(MainWindowPlacementTest, ThePictureIsShownAtItsOwnShapeBetweenBands) {
    const Placement p = GetParam();
    window.size(p.view.width, p.view.height + MainWindow::menuHeight + MainWindow::bottomHeight);
    ASSERT_EQ(view().w(), p.view.width);
    ASSERT_EQ(view().h(), p.view.height);
    const int radius = std::min(p.picture.width, p.picture.height) / 4;
    Image shown = discPicture(p.picture.width, p.picture.height, p.picture.width / 2,
                              p.picture.height / 2, radius);
    window.getImage().swap(shown);
    EXPECT_EQ(view().getPictureArea(), p.area);

    const std::vector<unsigned char> rgb = render(view());
    expectBandsAround(view(), rgb, p.area);
    const cv::Rect disc = brightBox(view(), rgb);
    EXPECT_NEAR(disc.width, disc.height, 1);
    EXPECT_NEAR(disc.width, 2.0 * radius * p.area.width / p.picture.width, 2.0);

    expectClicksPickThePixelDrawnThere(view(), points, cv::Rect(cv::Point(), p.picture), p.area);
    points.clear();
    if (p.area.x > 0)
        click(view(), FL_LEFT_MOUSE, p.area.x - 1, p.area.y + 10);
    if (p.area.y > 0)
        click(view(), FL_LEFT_MOUSE, p.area.x + 10, p.area.y + p.area.height);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(window.getImage().getROI(), cv::Rect(cv::Point(), p.picture));
}

INSTANTIATE_TEST_SUITE_P(ThreeShapes, MainWindowPlacementTest,
                         testing::Values(
                             // The start window's view, 640 x 456.
                             Placement{{1280, 720}, {640, 456}, {0, 48, 640, 360}},
                             Placement{{640, 480}, {640, 456}, {16, 0, 608, 456}},
                             Placement{{480, 480}, {640, 456}, {92, 0, 456, 456}},
                             // Resized wider: 1280 * 400 / 720 = 711.1, 640 * 400 / 480 = 533.3.
                             Placement{{1280, 720}, {800, 400}, {44, 0, 711, 400}},
                             Placement{{640, 480}, {800, 400}, {133, 0, 533, 400}},
                             Placement{{480, 480}, {800, 400}, {200, 0, 400, 400}},
                             // Resized taller: 720 * 500 / 1280 = 281.25.
                             Placement{{1280, 720}, {500, 700}, {0, 209, 500, 281}},
                             Placement{{640, 480}, {500, 700}, {0, 162, 500, 375}},
                             Placement{{480, 480}, {500, 700}, {0, 100, 500, 500}}));

// A zoom into a tall rectangle shows that rectangle at its own shape, between bands, and clicks
// map through it.
TEST_F(MainWindowTest, AZoomOfAnotherShapeIsShownAtItsOwnShape) {
    Image shown = discPicture(640, 480, 200, 250, 60);
    window.getImage().swap(shown);
    // The picture lies 608 x 456 from x 16, at 0.95 of its size: the view's (111, 95) to
    // (301, 380) are the picture's (100, 100) to (300, 400).
    drag(view(), 301, 380, 111, 95);
    ASSERT_EQ(window.getImage().getROI(), cv::Rect(100, 100, 200, 300));
    // 200 x 300 at 456 / 300 = 1.52: 304 x 456, from x (640 - 304) / 2.
    const cv::Rect area(168, 0, 304, 456);
    EXPECT_EQ(view().getPictureArea(), area);
    const std::vector<unsigned char> rgb = render(view());
    expectBandsAround(view(), rgb, area);
    const cv::Rect disc = brightBox(view(), rgb);
    EXPECT_NEAR(disc.width, disc.height, 1);
    EXPECT_NEAR(disc.width, 121 * 1.52, 2.0);
    // The disc's centre, part pixel (100, 150), is drawn about (168 + 100.5 * 1.52, 150.5 * 1.52).
    EXPECT_NEAR(disc.x + disc.width / 2.0, 168 + 100.5 * 1.52, 1.0);
    EXPECT_NEAR(disc.y + disc.height / 2.0, 150.5 * 1.52, 1.0);
    click(view(), FL_LEFT_MOUSE, 320, 228);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].getX(), 200); // trunc(100 + (320 - 168 + 0.5) / 1.52)
    EXPECT_EQ(points[0].getY(), 250); // trunc(100 + (228 + 0.5) / 1.52)
    expectClicksPickThePixelDrawnThere(view(), points, cv::Rect(100, 100, 200, 300), area);
    // A press on a band neither picks nor zooms.
    points.clear();
    click(view(), FL_LEFT_MOUSE, 100, 200);
    drag(view(), 100, 100, 300, 300);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(window.getImage().getROI(), cv::Rect(100, 100, 200, 300));
}

// The view letterboxes the picture whatever the window's shape; the option sizes the window so
// that the view takes the whole picture's shape, at its width, or the screen's height.
TEST_F(MainWindowTest, AFixedAspectRatioSizesTheWindowToThePicturesShape) {
    const int bars = MainWindow::menuHeight + MainWindow::bottomHeight;
    Image square(480, 480, 3, 0);
    window.getImage().swap(square);
    view().setAspectRatioFixed(true);
    EXPECT_EQ(view().w(), 640);
    EXPECT_EQ(view().h(), 640);
    EXPECT_EQ(window.h(), 640 + bars);
    EXPECT_EQ(view().getPictureArea(), cv::Rect(0, 0, 640, 640));
    // A picture of another shape sizes it again once it has been drawn.
    Image wide(1280, 720, 3, 0);
    window.getImage().swap(wide);
    render(view());
    Fl::check();
    EXPECT_EQ(view().w(), 640);
    EXPECT_EQ(view().h(), 360);
    // A tall picture is held to the screen's height.
    int sx = 0, sy = 0, sw = 0, sh = 0;
    Fl::screen_work_area(sx, sy, sw, sh, window.x(), window.y());
    Image tall(1080, 1920, 3, 0);
    window.getImage().swap(tall);
    render(view());
    Fl::check();
    EXPECT_EQ(view().h(), sh - bars);
    EXPECT_NEAR(view().w(), (sh - bars) * 1080.0 / 1920.0, 0.5);
    // Without the option the window keeps its size.
    window.size(640, 456 + bars);
    view().setAspectRatioFixed(false);
    Image other(1280, 720, 3, 0);
    window.getImage().swap(other);
    render(view());
    Fl::check();
    EXPECT_EQ(view().w(), 640);
    EXPECT_EQ(view().h(), 456);
    EXPECT_EQ(view().getPictureArea(), cv::Rect(0, 48, 640, 360));
}

TEST_F(MainWindowTest, AnEmptyViewIsOneBand) {
    Image().swap(window.getImage());
    const std::vector<unsigned char> rgb = render(view());
    EXPECT_EQ(pixelAt(view(), rgb, 0, 0), band);
    EXPECT_EQ(pixelAt(view(), rgb, 320, 228), band);
}

} // namespace
