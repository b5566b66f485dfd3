#include "imaging/VideoFileCapture.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <opencv2/imgcodecs.hpp>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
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

// The ISO basic stamp at the end of a sequence's stem ("dir/20050816T112307_"), as the image
// recording names its files; not_a_date_time when the stem ends in none.
boost::posix_time::ptime stampOfStem(const std::string& stem) {
    constexpr std::size_t stampLength = 15; // 20050816T112307
    const std::string::size_type slash = stem.rfind('/');
    const std::string name = stem.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() != stampLength + 1 || name.back() != '_' || name[8] != 'T')
        return boost::posix_time::ptime();
    for (std::size_t i = 0; i < stampLength; ++i)
        if (i != 8 && !std::isdigit(static_cast<unsigned char>(name[i])))
            return boost::posix_time::ptime();
    try {
        return boost::posix_time::from_iso_string(name.substr(0, stampLength));
    } catch (const std::exception&) {
        return boost::posix_time::ptime();
    }
}

std::string sequenceName(const std::string& stem, unsigned long number,
                         const std::string& extension) {
    // The number is formatted here, not by the library from a pattern, so that a "%" in the
    // directory or file name stays what it is.
    char text[32];
    std::snprintf(text, sizeof text, "%06lu", number);
    return stem + text + extension;
}

// Set on the thread that decodes when the video library's scaler refused a frame since the flag
// was cleared. OpenCV 4.6 (FFmpeg back end) keeps the scaler it made for the first frame's size;
// when the size changes mid-stream the scaler refuses every later frame ("Slice parameters ...
// are invalid") and the capture hands back the last converted frame as if it were new, with the
// size the video states. Its log is the only place that tells.
thread_local bool conversionRefused = false;

void listenToLibraryLog(void* object, int level, const char* format, std::va_list arguments) {
    if (object && level <= AV_LOG_ERROR) {
        const AVClass* const kind = *static_cast<const AVClass* const*>(object);
        if (kind && kind->class_name && std::strcmp(kind->class_name, "SWScaler") == 0)
            conversionRefused = true;
    }
    av_log_default_callback(object, level, format, arguments);
}

// Installed once, after the library opened its first video: OpenCV sets its own log level then.
void listenToLibraryLogOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(listenToLibraryLog); });
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::runtime_error sizeChanged(long index, int width, int height, const std::string& to) {
    return std::runtime_error("VideoFileCapture - The video's frame size changed at frame " +
                              std::to_string(index) + ": " + sizeText(width, height) + " to " + to);
}

std::runtime_error tooLarge() {
    return std::runtime_error("VideoFileCapture - The frames are larger than 67108864 pixels");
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
    : fileName(name), isSequence(isSequenceFile(name)),
      startTime(boost::posix_time::microsec_clock::local_time()) {
    // Only files are played: the video library would also open network addresses and its own
    // protocol names ("concat:a|b"), which a name given to the program must not reach.
    if (!isRegularFile(fileName))
        throw cannotRead(fileName);
    if (isSequence) {
        const std::string::size_type dot = fileName.rfind('.');
        sequenceStem = fileName.substr(0, dot - numberDigits);
        sequenceExtension = fileName.substr(dot);
        sequenceFirst = std::stoul(fileName.substr(dot - numberDigits, numberDigits));
        framesPerSecond = sequenceFramesPerSecond;
        // The count reaches the last file before sequenceGapLimit missing numbers in a row.
        for (long index = 0, missing = 0; missing < sequenceGapLimit; ++index) {
            if (isRegularFile(
                    sequenceName(sequenceStem, sequenceFirst + index, sequenceExtension))) {
                frameCount = index + 1;
                missing = 0;
            } else {
                ++missing;
            }
        }
        const boost::posix_time::ptime stamp = stampOfStem(sequenceStem);
        if (!stamp.is_special()) {
            startTime = stamp;
            ownStartTime = true;
        }
    } else {
        // An absolute path always starts with "/", so no part of the name is read as a protocol.
        video.open(std::filesystem::absolute(fileName).string(), cv::CAP_FFMPEG);
        if (!video.isOpened())
            throw cannotRead(fileName);
        listenToLibraryLogOnce();
        const double rate = video.get(cv::CAP_PROP_FPS);
        if (std::isfinite(rate) && rate > 0 && rate <= largestFramesPerSecond)
            framesPerSecond = rate;
        // The stated size is checked before a frame is decoded, as a picture's header is.
        const double stated =
            video.get(cv::CAP_PROP_FRAME_WIDTH) * video.get(cv::CAP_PROP_FRAME_HEIGHT);
        if (!(stated <= static_cast<double>(Image::maxPixels)))
            throw tooLarge();
        const double count = video.get(cv::CAP_PROP_FRAME_COUNT);
        if (std::isfinite(count) && count >= 1 && count < 1e12)
            frameCount = static_cast<long>(count);
    }
    Decoded first;
    if (!readFrame(first))
        throw cannotRead(fileName);
    width = first.pixels.cols;
    height = first.pixels.rows;
    pushReady(std::move(first));
    startReader();
}

VideoFileCapture::~VideoFileCapture() {
    stopReader();
}

Image VideoFileCapture::queryFrame() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return readyCount > 0 || ended; });
    if (readyCount == 0) {
        if (error)
            std::rethrow_exception(std::exchange(error, nullptr));
        return Image();
    }
    Decoded decoded = std::move(ready[readyFirst]);
    readyFirst = (readyFirst + 1) % ready.size();
    --readyCount;
    lock.unlock();
    changed.notify_all();
    frameIndex = decoded.index;
    mediaTime = decoded.mediaTime;
    notice.swap(decoded.notice);
    decoded.notice.clear();
    frameCount = std::max(frameCount, frameIndex + 1);
    Image frame(std::move(decoded.pixels));
    frame.setTime(startTime + mediaTime);
    return frame;
}

void VideoFileCapture::recycle(Image& used) {
    cv::Mat pixels;
    std::swap(pixels, used.get());
    Image().swap(used);
    if (pixels.empty() || pixels.cols != width || pixels.rows != height || !pixels.u ||
        pixels.u->refcount > 1)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    if (spareCount < spare.size())
        spare[spareCount++] = std::move(pixels);
}

bool VideoFileCapture::hasFrame() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return readyCount > 0 || ended; });
    return readyCount > 0;
}

void VideoFileCapture::seek(long index) {
    if (index < 0 || index >= frameCount)
        throw std::out_of_range("VideoFileCapture::seek - No such frame");
    stopReader();
    for (; readyCount > 0; --readyCount) {
        ready[readyFirst].pixels = cv::Mat();
        readyFirst = (readyFirst + 1) % ready.size();
    }
    ended = false;
    error = nullptr;
    if (!isSequence && index != readIndex) {
        // The library seeks to the key frame before the frame and decodes forward from there,
        // counting frames by their presentation times: the next frame read is frame index.
        video.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(index));
    }
    readIndex = index;
    startReader();
}

void VideoFileCapture::pushReady(Decoded&& frame) {
    ready[(readyFirst + readyCount) % ready.size()] = std::move(frame);
    ++readyCount;
    mostReady = std::max(mostReady, readyCount);
}

std::size_t VideoFileCapture::getMostDecodedAhead() {
    std::lock_guard<std::mutex> lock(mutex);
    return mostReady;
}

void VideoFileCapture::startReader() {
    stopping = false;
    reader = std::thread([this] { readAhead(); });
}

void VideoFileCapture::stopReader() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (reader.joinable())
        reader.join();
}

void VideoFileCapture::readAhead() {
    for (;;) {
        Decoded decoded;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return stopping || ended || readyCount < ready.size(); });
            if (stopping || ended)
                return;
            if (spareCount > 0)
                decoded.pixels = std::move(spare[--spareCount]);
        }
        bool read = false;
        std::exception_ptr failure;
        try {
            read = readFrame(decoded);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (read) {
                pushReady(std::move(decoded));
            } else {
                ended = true;
                error = failure;
            }
        }
        changed.notify_all();
        if (!read)
            return;
    }
}

bool VideoFileCapture::readFrame(Decoded& frame) {
    frame.notice.clear();
    if (!(isSequence ? readSequenceFrame(frame) : readVideoFrame(frame)))
        return false;
    toEightBits(frame.pixels);
    checkSize(frame.pixels);
    frame.mediaTime =
        mediaTimeOf(readIndex, isSequence ? std::nan("") : video.get(cv::CAP_PROP_POS_MSEC));
    ++readIndex;
    return true;
}

bool VideoFileCapture::readVideoFrame(Decoded& frame) {
    frame.index = readIndex;
    conversionRefused = false;
    // The end of the video and a damaged frame both end playback, as with any player.
    if (!video.read(frame.pixels) || frame.pixels.empty())
        return false;
    if (conversionRefused)
        throw sizeChanged(readIndex, width, height, "a size the video library cannot convert");
    return true;
}

bool VideoFileCapture::readSequenceFrame(Decoded& frame) {
    // A missing number is skipped, so that one lost picture does not cost the rest of the
    // sequence; the search is bounded, so that the end is found after a few tries.
    const long missingFirst = readIndex;
    std::string name;
    for (;;) {
        name = sequenceName(sequenceStem, sequenceFirst + static_cast<unsigned long>(readIndex),
                            sequenceExtension);
        if (isRegularFile(name))
            break;
        if (++readIndex - missingFirst >= sequenceGapLimit)
            return false;
    }
    frame.index = readIndex;
    if (readIndex > missingFirst) {
        const auto nameOf = [this](long index) {
            return "\"" +
                   sequenceName(sequenceStem, sequenceFirst + static_cast<unsigned long>(index),
                                sequenceExtension) +
                   "\"";
        };
        frame.notice = readIndex - missingFirst == 1
                           ? "VideoFileCapture - The picture " + nameOf(missingFirst) +
                                 " is missing: the sequence goes on with \"" + name + "\""
                           : "VideoFileCapture - The pictures " + nameOf(missingFirst) + " to " +
                                 nameOf(readIndex - 1) +
                                 " are missing: the sequence goes on with \"" + name + "\"";
    }
    // A file that is no picture ends the sequence, like a damaged frame ends a video. The first
    // picture's own error (too large, say) is the sequence's.
    try {
        Image picture(name, -1);
        frame.pixels = picture.get();
    } catch (const std::exception&) {
        if (readIndex == 0)
            throw;
        return false;
    }
    return true;
}

void VideoFileCapture::checkSize(const cv::Mat& pixels) const {
    // The first frame sets the size.
    if (width == 0 || (pixels.cols == width && pixels.rows == height))
        return;
    throw sizeChanged(readIndex, width, height, sizeText(pixels.cols, pixels.rows));
}

void VideoFileCapture::toEightBits(cv::Mat& pixels) {
    if (static_cast<long long>(pixels.cols) * pixels.rows > Image::maxPixels)
        throw tooLarge();
    if (pixels.depth() == CV_8U)
        return;
    if (!depthConverted) {
        // The first frame is read before the reader starts, so only it sets the mapping; a
        // later frame of another depth after 8-bit ones is mapped by its own range.
        Image own(pixels);
        double lowest = 0.0;
        double highest = 0.0;
        own.toEightBits(lowest, highest);
        pixels = own.get();
        if (readIndex == 0) {
            depthLowest = lowest;
            depthHighest = highest;
            depthConverted = true;
        }
        return;
    }
    // Later frames keep the first frame's mapping; values beyond its range saturate.
    const double scale = depthHighest > depthLowest ? 255.0 / (depthHighest - depthLowest) : 0.0;
    cv::Mat converted;
    pixels.convertTo(converted, CV_MAKETYPE(CV_8U, pixels.channels()), scale, -depthLowest * scale);
    pixels = converted;
}

boost::posix_time::time_duration VideoFileCapture::mediaTimeOf(long index,
                                                               double containerMs) const {
    const double byIndex = index / framesPerSecond;
    const double container = containerMs / 1000.0;
    const double seconds = std::isfinite(container) && container >= 0 &&
                                   std::abs(container - byIndex) < 0.5 / framesPerSecond
                               ? container
                               : byIndex;
    return boost::posix_time::microseconds(static_cast<long long>(std::llround(seconds * 1e6)));
}
