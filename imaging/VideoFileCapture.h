#pragma once

#include "imaging/Capture.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <string>

// The frames of a video file, or of a numbered picture sequence as the image recording writes
// it: given one file of the sequence ("dir/20050816T112307_000001.jpg"), the files with the
// following numbers are read until one is missing. Every frame is given once, in the file's
// order; after the last one queryFrame() gives empty Images. Frames are as stored, top row
// first (no flip: files are not camera buffers).
class VideoFileCapture : public Capture {
public:
    // Frame rate used for a video that states none.
    static constexpr double defaultFramesPerSecond = 25.0;
    // Frame rate of picture sequences, which store none: the image recording writes at most one
    // picture per second.
    static constexpr double sequenceFramesPerSecond = 1.0;

    // Opens the file and reads its first frame. std::runtime_error
    // "VideoFileCapture - Cannot read the video file \"<name>\"" when the file does not exist,
    // is no video the library can read, or holds no frame.
    explicit VideoFileCapture(const std::string& fileName);
    ~VideoFileCapture() override;
    VideoFileCapture(const VideoFileCapture&) = delete;
    VideoFileCapture& operator=(const VideoFileCapture&) = delete;

    // Size of the first frame.
    int getWidth() const override { return width; }
    int getHeight() const override { return height; }
    // The next frame, or an empty Image after the last one.
    Image queryFrame() override;

    // Whether queryFrame() has another frame to give.
    bool hasFrame() const { return !next.empty(); }
    // The file's frame rate; defaultFramesPerSecond when the video states none that can be
    // used, sequenceFramesPerSecond for a picture sequence.
    double getFramesPerSecond() const { return framesPerSecond; }

    // Whether the name ends in the extension of a picture format the image recording writes
    // (those of File/Open/Image: jpg, png, tif, ...), in any letter case.
    static bool hasPictureExtension(const std::string& fileName);
    // Whether the name is a file of a numbered picture sequence: "_", six digits and the
    // extension of a picture format at its end.
    static bool isSequenceFile(const std::string& fileName);

private:
    void readNext();

    std::string fileName;
    cv::VideoCapture video;
    // Picture sequences: the name up to the number, the extension with its dot, and the number
    // of the file read next.
    bool isSequence;
    std::string sequenceStem;
    std::string sequenceExtension;
    unsigned long sequenceNumber = 0;
    // The frame queryFrame() gives next, read ahead so that the end is known one frame early.
    cv::Mat next;
    int width = 0;
    int height = 0;
    double framesPerSecond = defaultFramesPerSecond;
};
