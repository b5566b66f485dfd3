#include "app/Stream.h"

#include "imaging/Capture.h"
#include "imaging/Image.h"
#include "ui/ErrorReport.h"

#include <FL/Fl.H>

#include <exception>
#include <utility>

Stream::Stream(std::function<void()> opening, std::function<void(Image&)> taken,
               std::function<void(const std::string&)> ended)
    : opening(std::move(opening)), taken(std::move(taken)), ended(std::move(ended)) {}

Stream::~Stream() {
    close();
}

void Stream::open(std::unique_ptr<Capture> source) {
    close();
    opening();
    capture = std::move(source);
    Fl::add_idle(idle, this);
}

void Stream::close() {
    Fl::remove_idle(idle, this);
    capture.reset();
}

void Stream::idle(void* data) {
    Stream* stream = static_cast<Stream*>(data);
    if (!stream || !stream->capture)
        return;
    // As the camera: no frame is taken while one is handled, so that an error report's modal
    // box does not run this callback again.
    Fl::remove_idle(idle, stream);
    Image frame;
    try {
        Image next = stream->capture->queryFrame();
        frame.swap(next);
    } catch (const std::exception& error) {
        // The end of a live source is no fault of the program: it is told, not reported as an
        // error, and the stream is closed, so that a new one can be opened.
        const std::string why = error.what();
        stream->close();
        stream->ended(why);
        return;
    }
    if (ErrorReport::guard([stream, &frame] { stream->taken(frame); }) && stream->capture)
        Fl::add_idle(idle, stream);
}
