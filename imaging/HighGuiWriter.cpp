/*
 * The constructor picks a mode from the path's extension, and write() then sends each frame's
 * region of interest to one open video or to a new numbered file. Both helpers answer false for a
 * frame they refuse, which write() turns into its exception. They share one matrix for frames
 * whose channels must be converted first.
 */
#include "imaging/HighGuiWriter.h"

#include "imaging/Image.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace {

std::string lowerCase(std::string text) {
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold,
    // hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool hasWritableLayout(const cv::Mat& frame) {
    const int channels = frame.channels();
    return !frame.empty() && (channels == 1 || channels == 3 || channels == 4);
}

} // namespace

HighGuiWriter::HighGuiWriter(const std::string& path, int width, int height, double framesPerSecond)
    : frameSize(width, height) {
    const std::filesystem::path file(path);
    extension = file.extension().string();
    // Lower case serves the comparisons only; file names keep the given spelling, so "a.PNG"
    // yields "a_000001.PNG".
    const std::string type = lowerCase(extension);
    isVideo = type == ".avi";
    if (isVideo) {
        // The FFmpeg back end keeps frame rates below 1 (the recording frequency is 1/30 by
        // default); the library's own MJPG writer, tried next by default, refuses them.
        video.open(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                   framesPerSecond, frameSize, true);
        return;
    }
    stem = file;
    stem.replace_extension();
    hasPictureWriter = cv::haveImageWriter(path);
    greyOnly = type == ".pgm" || type == ".pbm";
}

HighGuiWriter::~HighGuiWriter() = default;

void HighGuiWriter::write(const Image& frame) {
    const cv::Mat picture = frame.view();
    const bool written = isVideo ? writeVideoFrame(picture) : writePictureFile(picture);
    if (!written)
        throw std::runtime_error("HighGuiWriter::write - failed");
}

bool HighGuiWriter::writeVideoFrame(const cv::Mat& frame) {
    // The video writer reports nothing: a frame of another size or layout is dropped silently,
    // so it is checked here.
    if (!video.isOpened() || !hasWritableLayout(frame) || frame.size() != frameSize ||
        frame.depth() != CV_8U)
        return false;
    // The layout check leaves three channels for the default case, written without conversion.
    switch (frame.channels()) {
    case 1:
        cv::cvtColor(frame, converted, cv::COLOR_GRAY2BGR);
        video.write(converted);
        break;
    case 4:
        cv::cvtColor(frame, converted, cv::COLOR_BGRA2BGR);
        video.write(converted);
        break;
    default:
        video.write(frame);
    }
    return true;
}

bool HighGuiWriter::writePictureFile(const cv::Mat& frame) {
    ++writes;
    // cv::imwrite throws for an extension it has no encoder for, so testing first keeps this a
    // plain false.
    if (!hasPictureWriter || !hasWritableLayout(frame))
        return false;
    // With a 32-bit count the longest text is an underscore, ten digits and the terminator: 12
    // bytes.
    char number[16];
    std::snprintf(number, sizeof number, "_%06u", writes);
    const std::string name = stem.string() + number + extension;
    // Two channels were refused above, so more than one means 3 or 4 here.
    if (greyOnly && frame.channels() > 1) {
        cv::cvtColor(frame, converted,
                     frame.channels() == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
        return cv::imwrite(name, converted);
    }
    return cv::imwrite(name, frame);
}
