#pragma once

#include "imaging/Writer.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <string>

// Writes frames through the imaging library's video and picture writers, chosen by the
// extension of the path:
// - "avi": one MJPG video at the path, of the given frame size and rate (rates below 1 are
//   kept as far as the container can hold them: 1/30 is stored as 0.033; rates of 0.001 and
//   below cannot be stored and the video does not open). Grey and BGRA frames are written as
//   colour.
// - any other extension: each frame becomes its own picture file, numbered from 1 after the
//   path's stem: "dir/20050816T112307.png" gives dir/20050816T112307_000001.png,
//   dir/20050816T112307_000002.png, ... A file's number is the number of the write, so a frame
//   that fails leaves its number out. Colour frames become grey for "pgm" and "pbm", which hold
//   grey pictures only.
class HighGuiWriter : public Writer {
public:
    // Opens the video, or prepares the picture sequence; a failure shows at the first write.
    HighGuiWriter(const std::string& path, int width, int height, double framesPerSecond);
    ~HighGuiWriter() override;
    HighGuiWriter(const HighGuiWriter&) = delete;
    HighGuiWriter& operator=(const HighGuiWriter&) = delete;

    // Writes the frame's region of interest. std::runtime_error "HighGuiWriter::write - failed"
    // when it is not written: the file could not be opened or created (missing or read-only
    // directory), the library has no writer for the extension, or the frame does not fit the
    // video (size, not 8 bits, not 1, 3 or 4 channels). The writer stays usable.
    void write(const Image& frame) override;

private:
    bool writeVideoFrame(const cv::Mat& frame);
    bool writePictureFile(const cv::Mat& frame);

    cv::VideoWriter video;
    cv::Size frameSize;
    bool isVideo;
    // Picture sequences: the path without its extension, the extension with its dot, whether
    // the library can write that extension, whether it holds grey pictures only.
    std::filesystem::path stem;
    std::string extension;
    bool hasPictureWriter = false;
    bool greyOnly = false;
    unsigned writes = 0;
    cv::Mat converted; // frames that need converting, kept between frames
};
