#pragma once

#include "imaging/Capture.h"

#include <opencv2/videoio.hpp>

#include <string>

// A network stream (RTSP, or HTTP such as an MJPEG feed) as a live source, read through the
// imaging library's FFmpeg back end. Frames are taken as a camera's are (HighGuiCapture): each
// carries the local time at which it came, and nothing paces them. Opening and every read are
// bounded in time, so that a server that never answers or stops sending ends the stream instead
// of hanging the program.
class StreamCapture : public Capture {
public:
    // How long opening may take, and how long a read may wait for the next frame: a stream that
    // gives no frame for this long has stalled.
    static constexpr int timeoutMilliseconds = 5000;
    // The longest address taken.
    static constexpr std::size_t maxUrlLength = 2048;

    // Checks the address, then opens it (at most timeoutMilliseconds). std::invalid_argument
    // "StreamCapture - ..." when the address is refused (checkUrl); std::runtime_error
    // "StreamCapture - The stream \"<url>\" cannot be opened: ..." when no server answers in
    // time, it refuses, or it sends nothing the library reads as video; std::runtime_error
    // "StreamCapture - The stream \"<url>\" has frames of W x H pixels: ..." when its frames are
    // larger than Image::maxPixels.
    explicit StreamCapture(const std::string& url);

    // Accepts only "rtsp://", "rtsps://", "http://" and "https://" addresses (the scheme in
    // lower case) with a host, of at most maxUrlLength characters, without spaces or control
    // characters; the library would otherwise also open local files and its other protocols.
    // std::invalid_argument with a text that says why.
    static void checkUrl(const std::string& url);
    // Whether the text names a stream rather than a file: it holds "://".
    static bool isUrl(const std::string& text);

    int getWidth() const override { return width; }
    int getHeight() const override { return height; }
    const std::string& getUrl() const { return url; }

    // A copy of the next frame, stamped with the time it came, to the microsecond. When no frame
    // comes, std::runtime_error: "StreamCapture - The stream \"<url>\" stalled: no frame for
    // 5 s" when the read waited out its time, else "StreamCapture - The stream \"<url>\" ended:
    // the server closed it". A frame of another size than the first ends the stream too
    // ("... changed its frame size from WxH to WxH").
    Image queryFrame() override;

private:
    std::string url;
    cv::VideoCapture capture;
    int width = 0;
    int height = 0;
};
