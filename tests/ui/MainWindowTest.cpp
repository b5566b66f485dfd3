#include <gtest/gtest.h>

#include "MessageCapture.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/MessageLog.h"
#include "ui/MainWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>

#include <cstdlib>
#include <memory>
#include <ostream>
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
    EXPECT_EQ(points[0].getX(), 100);
    EXPECT_EQ(points[0].getY(), 52); // trunc(50 * 480 / 456)
    EXPECT_EQ(log.text(), "<Message>A new Origin was set</Message>\n");
}

TEST_F(MainWindowTest, AClickInAZoomMapsThroughTheZoom) {
    window.getImage().setROI(cv::Rect(320, 240, 320, 240));
    click(view(), FL_LEFT_MOUSE, 640 - 1, 456 - 1);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].getX(), 320 + 319); // trunc(639 * 0.5 + 320)
    EXPECT_EQ(points[0].getY(), 240 + 239); // trunc(455 * 240 / 456 + 240)
}

TEST_F(MainWindowTest, AHorizontalDragCountsAsAClickAtItsLeftEnd) {
    drag(view(), 300, 50, 100, 50);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].getX(), 100);
    EXPECT_EQ(points[0].getY(), 52);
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
    // Corner: the mapped (100, 100); size: the mapped 200 x 100.
    EXPECT_EQ(window.getImage().getROI(), cv::Rect(100, 105, 200, 105));
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(log.text().empty());
}

INSTANTIATE_TEST_SUITE_P(BothDirections, MainWindowDragTest,
                         testing::Values(Drag{300, 200, 100, 100}, Drag{100, 100, 300, 200},
                                         Drag{100, 200, 300, 100}));

TEST_F(MainWindowTest, ADragPastThePictureIsClippedToIt) {
    drag(view(), 600, 400, 900, 700);
    EXPECT_EQ(window.getImage().getROI(), cv::Rect(600, 421, 40, 59));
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

TEST_F(MainWindowTest, WithAFixedAspectRatioThePictureKeepsItsShapeCentred) {
    view().setAspectRatioFixed(true);
    // 640 x 480 in 640 x 456: scaled by 456 / 480 to 608 x 456, 16 pixels of background each side.
    EXPECT_EQ(view().getPictureArea(), cv::Rect(16, 0, 608, 456));
    Image portrait(100, 200, 1, 0);
    window.getImage().swap(portrait);
    EXPECT_EQ(view().getPictureArea(), cv::Rect(206, 0, 228, 456));
    view().setAspectRatioFixed(false);
    EXPECT_EQ(view().getPictureArea(), cv::Rect(0, 0, 640, 456));
}

TEST_F(MainWindowTest, WithAFixedAspectRatioClicksMapThroughThePictureArea) {
    view().setAspectRatioFixed(true);
    click(view(), FL_LEFT_MOUSE, 16 + 100, 50);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].getX(), 105); // trunc(100 * 640 / 608)
    EXPECT_EQ(points[0].getY(), 52);  // trunc(50 * 480 / 456)
    // The background beside the picture picks nothing.
    click(view(), FL_LEFT_MOUSE, 5, 50);
    EXPECT_EQ(points.size(), 1u);
}

TEST_F(MainWindowTest, WithAFixedAspectRatioDragsMapThroughThePictureArea) {
    view().setAspectRatioFixed(true);
    drag(view(), 16 + 300, 200, 16 + 100, 100);
    // trunc(100 * 640 / 608) = 105, trunc(200 * 640 / 608) = 210, trunc(100 * 480 / 456) = 105.
    EXPECT_EQ(window.getImage().getROI(), cv::Rect(105, 105, 210, 105));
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

TEST_F(MainWindowTest, AFixedAspectRatioDrawsTheBackgroundBesideThePicture) {
    window.getImage().get().setTo(cv::Scalar(0, 0, 255));
    view().setAspectRatioFixed(true);
    const std::vector<unsigned char> rgb = render(view());
    unsigned char r = 0, g = 0, b = 0;
    Fl::get_color(view().color(), r, g, b);
    EXPECT_EQ(pixelAt(view(), rgb, 5, 200), std::vector<unsigned char>({r, g, b}));
    EXPECT_EQ(pixelAt(view(), rgb, 630, 200), std::vector<unsigned char>({r, g, b}));
    EXPECT_EQ(pixelAt(view(), rgb, 20, 200), std::vector<unsigned char>({255, 0, 0}));
    EXPECT_EQ(pixelAt(view(), rgb, 620, 200), std::vector<unsigned char>({255, 0, 0}));
}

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

} // namespace
