#pragma once

#include "imaging/Capture.h"

#include <boost/date_time/posix_time/ptime.hpp>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

// The frames of a video file, or of a numbered picture sequence as the image recording writes
// it: given one file of the sequence ("dir/20050816T112307_000001.jpg"), the files with the
// following numbers are read. A missing number is skipped: the next file is read as the frame of
// its own number (the frame index keeps counting, so the times stay those of the numbers), and
// the gap is told once by getNotice(); sequenceGapLimit missing numbers in a row end the
// sequence. Every frame is given once, in the file's order; after the last one queryFrame()
// gives empty Images. Frames are as stored, top row first (no flip: files are not camera
// buffers).
//
// Every frame has the first frame's size. A frame of another size ends playback with an error;
// so does a frame the video library hands back unconverted because its size changed mid-stream
// (it would give the last good frame again and again, which must never pass for a still point).
//
// Every frame carries its time: the start time plus the frame's media time. The media time is
// the container's position of the frame when it is reliable (a finite number within half a
// frame period of index / rate), else index / rate; both to the microsecond. So the times
// depend only on the file, never on when or how fast the frames are taken. Frames are numbered
// from 0 in the file's order.
//
// Decoding runs ahead on a thread of its own, at most framesAhead frames ahead; everything else
// is called from one thread, the one that constructed the object.
class VideoFileCapture : public Capture {
public:
    // Frame rate used for a video that states none.
    static constexpr double defaultFramesPerSecond = 25.0;
    // Frame rate of picture sequences, which store none: the image recording writes at most one
    // picture per second.
    static constexpr double sequenceFramesPerSecond = 1.0;
    // Frames decoded ahead at most.
    static constexpr std::size_t framesAhead = 4;
    // Missing numbers in a row that end a picture sequence.
    static constexpr long sequenceGapLimit = 100;

    // Opens the file and reads its first frame. std::runtime_error
    // "VideoFileCapture - Cannot read the video file \"<name>\"" when the file does not exist,
    // is no video the library can read, or holds no frame; "VideoFileCapture - The frames are
    // larger than 67108864 pixels" when the video states frames above Image::maxPixels (checked
    // before one is decoded), and the picture's own error for the first picture of a sequence.
    // A later frame that is too large ends playback with that error. Frames of 16-bit or
    // floating-point values are brought to 8 bits by the first frame's range.
    explicit VideoFileCapture(const std::string& fileName);
    ~VideoFileCapture() override;
    VideoFileCapture(const VideoFileCapture&) = delete;
    VideoFileCapture& operator=(const VideoFileCapture&) = delete;

    // Size of the first frame.
    int getWidth() const override { return width; }
    int getHeight() const override { return height; }
    // The next frame with its time, or an empty Image after the last one. An error of the
    // decoding (thrown by the imaging library's error handler) is thrown here, once the frames
    // decoded before it have been given. A frame whose size differs from the first frame's, or
    // that the video library cannot convert because its size changed, throws
    // std::runtime_error "VideoFileCapture - The video's frame size changed at frame <n>: <w>x<h>
    // to <w>x<h>" (or "... to a size the video library cannot convert").
    Image queryFrame() override;
    // What the frame queryFrame() gave last has to tell, once: the missing pictures of a
    // sequence before it ("VideoFileCapture - The picture \"<name>\" is missing: the sequence
    // goes on with \"<name>\"", or "The pictures \"<name>\" to \"<name>\" are missing: ...").
    // Empty for every other frame.
    const std::string& getNotice() const { return notice; }

    // Takes back the pixels of a frame queryFrame() gave, leaving used empty: a later frame is
    // decoded into them, so that playing allocates no picture per frame once it runs. Pixels of
    // another size or type, or still shared with another matrix, are let go.
    void recycle(Image& used);

    // Whether queryFrame() has another frame to give; waits for the decoding of the next frame.
    bool hasFrame();
    // The most frames the reader held decoded at once so far: never above framesAhead.
    std::size_t getMostDecodedAhead();
    // Whether the frames are of another depth than 8 bits and are converted to 8 bits by the
    // first frame's range (getDepthRange), as pictures are.
    bool isDepthConverted() const { return depthConverted; }
    void getDepthRange(double& lowest, double& highest) const {
        lowest = depthLowest;
        highest = depthHighest;
    }
    // The file's frame rate; defaultFramesPerSecond when the video states none that can be
    // used, sequenceFramesPerSecond for a picture sequence.
    double getFramesPerSecond() const { return framesPerSecond; }
    // The number of frames the file states (counted for a sequence); 0 when it states none. A
    // video that holds more frames than it states raises the count as they are played.
    long getFrameCount() const { return frameCount; }
    // The number of the frame queryFrame() gave last; -1 before the first.
    long getFrameIndex() const { return frameIndex; }
    // The media time of the frame queryFrame() gave last (zero before the first).
    boost::posix_time::time_duration getMediaTime() const { return mediaTime; }

    // The time of frame 0. By default the time at which the file was opened; for a sequence
    // whose name holds an ISO basic time stamp before its number
    // ("20050816T112307_000001.jpg", as the image recording names its files), that stamp.
    const boost::posix_time::ptime& getStartTime() const { return startTime; }
    bool hasStartTimeOfItsOwn() const { return ownStartTime; }
    void setStartTime(const boost::posix_time::ptime& start) { startTime = start; }

    // Whether seek() can reach every frame: the count is known.
    bool canSeek() const { return frameCount > 0; }
    // The next queryFrame() gives frame index, exactly (the next one that exists in a sequence
    // with a gap there). std::out_of_range
    // "VideoFileCapture::seek - No such frame" unless 0 <= index < getFrameCount().
    void seek(long index);
    // Whether the name ends in the extension of a picture format the image recording writes
    // (those of File/Open/Image: jpg, png, tif, ...), in any letter case.
    static bool hasPictureExtension(const std::string& fileName);
    // Whether the name is a file of a numbered picture sequence: "_", six digits and the
    // extension of a picture format at its end.
    static bool isSequenceFile(const std::string& fileName);

private:
    struct Decoded {
        cv::Mat pixels;
        long index = 0;
        boost::posix_time::time_duration mediaTime;
        std::string notice;
    };

    // Reads the frame numbered readIndex into frame; false at the end.
    bool readFrame(Decoded& frame);
    bool readVideoFrame(Decoded& frame);
    bool readSequenceFrame(Decoded& frame);
    // Refuses a frame of another size than the first one.
    void checkSize(const cv::Mat& pixels) const;
    // Brings a frame of another depth to 8 bits by the range of the first frame, so that the
    // brightness of the frames keeps its relation; refuses a frame of more than Image::maxPixels.
    void toEightBits(cv::Mat& pixels);
    boost::posix_time::time_duration mediaTimeOf(long index, double containerMilliseconds) const;
    void startReader();
    void stopReader();
    void readAhead();
    void pushReady(Decoded&& frame);

    std::string fileName;
    cv::VideoCapture video;
    // Picture sequences: the name up to the number, the extension with its dot, and the number
    // of the first file.
    bool isSequence;
    std::string sequenceStem;
    std::string sequenceExtension;
    unsigned long sequenceFirst = 0;
    int width = 0;
    int height = 0;
    double framesPerSecond = defaultFramesPerSecond;
    long frameCount = 0;
    long frameIndex = -1;
    boost::posix_time::time_duration mediaTime;
    std::string notice;
    boost::posix_time::ptime startTime;
    bool ownStartTime = false;

    // The reader's state. readIndex and the library's capture belong to the reader thread
    // while it runs; the rest is guarded by the mutex.
    long readIndex = 0;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable changed;
    // The decoded frames not yet given, oldest first from readyFirst: a ring, so that the
    // queue allocates nothing once it runs.
    std::array<Decoded, framesAhead> ready;
    std::size_t readyFirst = 0;
    std::size_t readyCount = 0;
    // Pictures given back by recycle(), for the reader to decode into.
    std::array<cv::Mat, framesAhead> spare;
    std::size_t spareCount = 0;
    std::size_t mostReady = 0;
    bool stopping = false;
    bool ended = false;
    std::exception_ptr error;
    // Set with the first frame, read only after it.
    bool depthConverted = false;
    double depthLowest = 0.0;
    double depthHighest = 0.0;
};
