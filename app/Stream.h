#pragma once

#include <functional>
#include <memory>
#include <string>

class Capture;
class Image;

// A network stream as the window's frame source, taken as the camera is (Camera): while it is
// open it takes a frame whenever the toolkit is idle and hands it on, measured in the time each
// frame came. When the source gives no frame (its queryFrame throws: the server went away, the
// stream stalled), the stream closes and ended is told why; an error in handling a frame is
// reported (ErrorReport) and stops the frames, as the camera's does. Nothing recorded goes.
class Stream {
public:
    // opening is told before a stream becomes the source; taken gets every frame, to swap out of
    // it and process; ended gets the source's text when it gives no more frames.
    Stream(std::function<void()> opening, std::function<void(Image& frame)> taken,
           std::function<void(const std::string& why)> ended);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Closes the open stream, tells opening, and takes the frames of source from now on.
    void open(std::unique_ptr<Capture> source);
    void close();
    bool isOpen() const { return capture != nullptr; }

private:
    static void idle(void* stream);

    std::function<void()> opening;
    std::function<void(Image&)> taken;
    std::function<void(const std::string&)> ended;
    std::unique_ptr<Capture> capture;
};
