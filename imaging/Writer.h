#pragma once

class Image;

// A sink that appends frames to a video (or a numbered sequence of picture files).
class Writer {
public:
    virtual ~Writer() = default;
    // Appends one frame; std::runtime_error when it is not written.
    virtual void write(const Image& frame) = 0;
};
