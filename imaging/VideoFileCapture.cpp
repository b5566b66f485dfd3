#include "imaging/VideoFileCapture.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

// The picture formats the image recording writes (its file types).
constexpr std::array<const char*, 13> pictureExtensions{
    "jpg", "png", "tif", "bmp", "dib", "jpe", "jpeg", "tiff", "pbm", "pgm", "ppm", "sr", "ras"};
constexpr std::size_t numberDigits = 6;
// Rates above this are no real video rate; such a value is taken as stating none.
constexpr double largestFramesPerSecond = 1000.0;

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isRegularFile(const std::string& fileName) {
    std::error_code error;
    return std::filesystem::is_regular_file(fileName, error);
}

std::runtime_error cannotRead(const std::string& fileName) {
    return std::runtime_error("VideoFileCapture - Cannot read the video file \"" + fileName + "\"");
}

} // namespace

bool VideoFileCapture::hasPictureExtension(const std::string& fileName) {
    const std::string::size_type dot = fileName.rfind('.');
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos)
        return false;
    const std::string extension = lowerCase(fileName.substr(dot + 1));
    return std::find(pictureExtensions.begin(), pictureExtensions.end(), extension) !=
           pictureExtensions.end();
}

bool VideoFileCapture::isSequenceFile(const std::string& fileName) {
    const std::string::size_type dot = fileName.rfind('.');
    if (dot == std::string::npos || dot < numberDigits + 1 || !hasPictureExtension(fileName))
        return false;
    const std::string::size_type numberStart = dot - numberDigits;
    return fileName[numberStart - 1] == '_' &&
           std::all_of(fileName.begin() + numberStart, fileName.begin() + dot,
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

VideoFileCapture::VideoFileCapture(const std::string& name)
    : fileName(name), isSequence(isSequenceFile(name)) {
    // Only files are played: the video library would also open network addresses and its own
    // protocol names ("concat:a|b"), which a name given to the program must not reach.
    if (!isRegularFile(fileName))
        throw cannotRead(fileName);
    if (isSequence) {
        const std::string::size_type dot = fileName.rfind('.');
        sequenceStem = fileName.substr(0, dot - numberDigits);
        sequenceExtension = fileName.substr(dot);
        sequenceNumber = std::stoul(fileName.substr(dot - numberDigits, numberDigits));
        framesPerSecond = sequenceFramesPerSecond;
    } else {
        // An absolute path always starts with "/", so no part of the name is read as a protocol.
        video.open(std::filesystem::absolute(fileName).string(), cv::CAP_FFMPEG);
        if (!video.isOpened())
            throw cannotRead(fileName);
        const double stated = video.get(cv::CAP_PROP_FPS);
        if (std::isfinite(stated) && stated > 0 && stated <= largestFramesPerSecond)
            framesPerSecond = stated;
    }
    readNext();
    if (next.empty())
        throw cannotRead(fileName);
    width = next.cols;
    height = next.rows;
}

VideoFileCapture::~VideoFileCapture() = default;

Image VideoFileCapture::queryFrame() {
    if (next.empty())
        return Image();
    Image frame(std::move(next));
    readNext();
    return frame;
}

void VideoFileCapture::readNext() {
    if (!isSequence) {
        // The end of the video and a damaged frame both end playback, as with any player.
        if (!video.read(next))
            next = cv::Mat();
        return;
    }
    // The number is formatted here, not by the library from a pattern, so that a "%" in the
    // directory or file name stays what it is.
    char number[32];
    std::snprintf(number, sizeof number, "%06lu", sequenceNumber);
    const std::string name = sequenceStem + number + sequenceExtension;
    ++sequenceNumber;
    // A missing number ends the sequence; so does a file that is no picture, like a damaged
    // frame ends a video.
    next = isRegularFile(name) ? cv::imread(name, cv::IMREAD_UNCHANGED) : cv::Mat();
}
