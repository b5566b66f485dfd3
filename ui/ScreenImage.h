#pragma once

#include <opencv2/core.hpp>

// A picture in the X server's own pixel layout, drawn with one XPutImage: on a true-colour
// visual of 8 bits per channel and 32 bits per pixel (every common X server) a pixel is the
// bytes blue, green, red, unused, which is the imaging library's BGRA. So a BGR frame reaches
// the screen through one colour conversion, where the toolkit's fl_draw_image wants RGB (one
// conversion) and converts it again into the server's layout, line chunk by line chunk.
// Drawing needs the toolkit's current window (inside a widget's draw()).
class ScreenImage {
public:
    // Whether the display's visual has that layout and the toolkit draws on the display (not
    // on a printer, say); otherwise fill() and draw() are not to be used. Opens the display
    // when it is not open yet.
    static bool available();

    // Takes the picture's pixels in the server's layout: 8-bit grey (one channel, or the first
    // of two), BGR or BGRA. The buffer is reused while the size stays.
    void fill(const cv::Mat& picture);
    bool hasData() const { return !pixels.empty(); }
    const cv::Mat& get() const { return pixels; }

    // Draws the whole picture with its top left corner at (x, y) of the current window,
    // within the toolkit's clip region.
    void draw(int x, int y) const;

private:
    cv::Mat pixels;
    cv::Mat first;
};
