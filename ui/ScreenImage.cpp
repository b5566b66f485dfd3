#include "ui/ScreenImage.h"

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/x.H>

#include <opencv2/imgproc.hpp>

namespace {

// Asked of the server once: the visual stays for the program's life.
bool serverTakesBgra() {
    fl_open_display();
    const XVisualInfo* visual = fl_visual;
    if (!visual || visual->c_class != TrueColor || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
        return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(fl_display, &count);
    bool thirtyTwo = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == visual->depth)
            thirtyTwo = formats[i].bits_per_pixel == 32;
    if (formats)
        XFree(formats);
    return thirtyTwo;
}

} // namespace

bool ScreenImage::available() {
    if (Fl_Surface_Device::surface() != Fl_Display_Device::display_device())
        return false;
    static const bool fits = serverTakesBgra();
    return fits;
}

void ScreenImage::fill(const cv::Mat& picture) {
    switch (picture.channels()) {
    case 1:
        cv::cvtColor(picture, pixels, cv::COLOR_GRAY2BGRA);
        break;
    case 2:
        cv::extractChannel(picture, first, 0);
        cv::cvtColor(first, pixels, cv::COLOR_GRAY2BGRA);
        break;
    case 3:
        cv::cvtColor(picture, pixels, cv::COLOR_BGR2BGRA);
        break;
    default:
        picture.copyTo(pixels);
        break;
    }
}

void ScreenImage::draw(int x, int y) const {
    if (pixels.empty())
        return;
    // The structure that describes the pixels lives on the stack and is set up by Xlib without
    // allocating (XCreateImage would allocate one for every drawing). The bytes lie in memory as
    // blue, green, red, unused: a 32-bit pixel of least significant byte first, whatever the
    // server's own order (Xlib converts when they differ).
    XImage image{};
    image.width = pixels.cols;
    image.height = pixels.rows;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(pixels.data);
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = fl_visual->depth;
    image.bytes_per_line = static_cast<int>(pixels.step);
    image.bits_per_pixel = 32;
    image.red_mask = fl_visual->red_mask;
    image.green_mask = fl_visual->green_mask;
    image.blue_mask = fl_visual->blue_mask;
    if (!XInitImage(&image))
        return;
    XPutImage(fl_display, fl_window, fl_gc, &image, 0, 0, x, y, static_cast<unsigned>(pixels.cols),
              static_cast<unsigned>(pixels.rows));
}
