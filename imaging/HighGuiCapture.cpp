#include "imaging/HighGuiCapture.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <opencv2/core.hpp>

#include <utility>

HighGuiCapture::HighGuiCapture() : capture(0, cv::CAP_ANY) {}

HighGuiCapture::HighGuiCapture(cv::VideoCapture source) : capture(std::move(source)) {}

// Releasing the capture gives the device back, so that a new capture can open it again.
HighGuiCapture::~HighGuiCapture() {
    capture.release();
}

int HighGuiCapture::getWidth() const {
    return static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
}

int HighGuiCapture::getHeight() const {
    return static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
}

Image HighGuiCapture::queryFrame() {
    cv::Mat frame;
    if (!capture.isOpened() || !capture.read(frame) || frame.empty())
        return Image();
    // The moment the frame was taken, as close to its capture as the library lets it be seen.
    const boost::posix_time::ptime taken = boost::posix_time::microsec_clock::local_time();
    // The library reuses its frame buffer for the next query, so the picture needs pixels of its
    // own; flipping into a new matrix makes that copy and the flip in one pass.
    cv::Mat flipped;
    cv::flip(frame, flipped, 0);
    Image picture(std::move(flipped));
    picture.setTime(taken);
    return picture;
}
