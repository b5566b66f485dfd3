#include "imaging/StreamCapture.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <opencv2/core.hpp>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

const char* const schemes[] = {"rtsp://", "rtsps://", "http://", "https://"};

cv::VideoCapture openStream(const std::string& url) {
    StreamCapture::checkUrl(url);
    // The FFmpeg back end alone: another back end (GStreamer, say) would read the address with
    // rules of its own and without these time limits.
    const std::vector<int> limits{
        cv::CAP_PROP_OPEN_TIMEOUT_MSEC, StreamCapture::timeoutMilliseconds,
        cv::CAP_PROP_READ_TIMEOUT_MSEC, StreamCapture::timeoutMilliseconds};
    cv::VideoCapture capture(url, cv::CAP_FFMPEG, limits);
    if (!capture.isOpened())
        throw std::runtime_error("StreamCapture - The stream \"" + url +
                                 "\" cannot be opened: no server answered within 5 s, it refused "
                                 "the connection, or it sent no video");
    const double width = capture.get(cv::CAP_PROP_FRAME_WIDTH);
    const double height = capture.get(cv::CAP_PROP_FRAME_HEIGHT);
    if (!(width >= 1 && height >= 1 && width * height <= static_cast<double>(Image::maxPixels)))
        throw std::runtime_error("StreamCapture - The stream \"" + url + "\" has frames of " +
                                 std::to_string(static_cast<long long>(width)) + " x " +
                                 std::to_string(static_cast<long long>(height)) +
                                 " pixels: at least 1 x 1 and at most 67108864 pixels are read");
    return capture;
}

} // namespace

StreamCapture::StreamCapture(const std::string& url) : url(url), capture(openStream(url)) {
    width = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
    height = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
}

void StreamCapture::checkUrl(const std::string& url) {
    const std::string refused = "StreamCapture - The address \"" + url.substr(0, 200) + "\" ";
    if (url.size() > maxUrlLength)
        throw std::invalid_argument(refused + "is longer than 2048 characters");
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            throw std::invalid_argument(refused + "holds a space or a control character");
    for (const char* scheme : schemes) {
        const std::string prefix = scheme;
        if (url.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (url.size() == prefix.size() || url[prefix.size()] == '/' || url[prefix.size()] == ':')
            throw std::invalid_argument(refused + "names no host");
        return;
    }
    throw std::invalid_argument(refused +
                                "is not a stream: only rtsp://, rtsps://, http:// and https:// "
                                "addresses are opened");
}

bool StreamCapture::isUrl(const std::string& text) {
    return text.find("://") != std::string::npos;
}

Image StreamCapture::queryFrame() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point asked = Clock::now();
    cv::Mat frame;
    if (!capture.read(frame) || frame.empty()) {
        // The library tells no reason; a read that took the whole time limit waited for a frame
        // that did not come, a shorter one met the end of the connection.
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        if (waited >= timeoutMilliseconds - 500)
            throw std::runtime_error("StreamCapture - The stream \"" + url +
                                     "\" stalled: no frame for 5 s");
        throw std::runtime_error("StreamCapture - The stream \"" + url +
                                 "\" ended: the server closed it");
    }
    // The moment the frame came, as close to its arrival as the library lets it be seen.
    const boost::posix_time::ptime taken = boost::posix_time::microsec_clock::local_time();
    if (frame.cols != width || frame.rows != height)
        throw std::runtime_error("StreamCapture - The stream \"" + url +
                                 "\" changed its frame size from " + std::to_string(width) + "x" +
                                 std::to_string(height) + " to " + std::to_string(frame.cols) +
                                 "x" + std::to_string(frame.rows));
    // The library reuses its frame buffer for the next read, so the picture needs pixels of its
    // own.
    Image picture(frame.clone());
    picture.setTime(taken);
    return picture;
}
