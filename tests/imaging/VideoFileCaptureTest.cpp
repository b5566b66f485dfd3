#include "imaging/VideoFileCapture.h"

#include "imaging/HighGuiWriter.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int frameCount = 12;
constexpr int width = 96;
constexpr int height = 64;

// Frame number n (from 0) is flat grey of level 20 * n + 10, which survives JPEG compression
// well enough to be read back.
cv::Mat numberedFrame(int n) {
    return cv::Mat(height, width, CV_8UC3, cv::Scalar::all(20 * n + 10));
}

int numberOf(const Image& frame) {
    return static_cast<int>(std::lround((cv::mean(frame.get())[0] - 10) / 20));
}

class VideoFileCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        // A "%" in the directory must stay part of the name: sequences are not read through a
        // printf pattern.
        directory = std::filesystem::temp_directory_path() /
                    ("odrel video %d " + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string path(const std::string& name) const { return (directory / name).string(); }

    std::string writeVideo(const std::string& name, double framesPerSecond) const {
        cv::VideoWriter writer(path(name), cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), framesPerSecond,
                               cv::Size(width, height), true);
        EXPECT_TRUE(writer.isOpened());
        for (int n = 0; n < frameCount; ++n)
            writer.write(numberedFrame(n));
        return path(name);
    }

    // The image recording's names: stem, "_", six digits from 1, extension.
    void writeSequence(const std::string& stem, int count) const {
        for (int n = 0; n < count; ++n) {
            char number[16];
            std::snprintf(number, sizeof number, "_%06d.png", n + 1);
            ASSERT_TRUE(cv::imwrite(path(stem + number), numberedFrame(n)));
        }
    }

    void expectFailure(const std::string& fileName) const {
        try {
            VideoFileCapture capture(fileName);
            ADD_FAILURE() << "opened " << fileName;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "VideoFileCapture - Cannot read the video file \"" + fileName + "\"");
        }
    }

    std::filesystem::path directory;
};

TEST_F(VideoFileCaptureTest, GivesEveryFrameOnceInOrder) {
    VideoFileCapture capture(writeVideo("run.avi", 15.0));
    EXPECT_EQ(capture.getWidth(), width);
    EXPECT_EQ(capture.getHeight(), height);
    for (int n = 0; n < frameCount; ++n) {
        ASSERT_TRUE(capture.hasFrame()) << "frame " << n;
        const Image frame = capture.queryFrame();
        ASSERT_TRUE(frame.hasData()) << "frame " << n;
        EXPECT_EQ(numberOf(frame), n);
        EXPECT_EQ(frame.getWidth(), unsigned(width));
        EXPECT_EQ(frame.getNChannels(), 3);
    }
    // The end is known as soon as the last frame was given; after it the frames are empty.
    EXPECT_FALSE(capture.hasFrame());
    EXPECT_FALSE(capture.queryFrame().hasData());
    EXPECT_FALSE(capture.queryFrame().hasData());
}

// The reader fills its queue while no frame is taken, and then waits: it never holds more
// than framesAhead frames, however long the frames are left waiting.
TEST_F(VideoFileCaptureTest, DecodesAheadUpToItsBoundAndNoFurther) {
    static_assert(VideoFileCapture::framesAhead < frameCount, "the video fills the queue");
    VideoFileCapture capture(writeVideo("run.avi", 15.0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (capture.getMostDecodedAhead() < VideoFileCapture::framesAhead &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(capture.getMostDecodedAhead(), VideoFileCapture::framesAhead);
    for (int n = 0; n < frameCount; ++n) {
        const Image frame = capture.queryFrame();
        ASSERT_TRUE(frame.hasData()) << "frame " << n;
        EXPECT_EQ(numberOf(frame), n);
        EXPECT_LE(capture.getMostDecodedAhead(), VideoFileCapture::framesAhead);
    }
    EXPECT_EQ(capture.getMostDecodedAhead(), VideoFileCapture::framesAhead);
}

TEST_F(VideoFileCaptureTest, FramesOwnTheirPixels) {
    VideoFileCapture capture(writeVideo("run.avi", 15.0));
    Image first = capture.queryFrame();
    first.get().setTo(cv::Scalar::all(255));
    EXPECT_EQ(numberOf(capture.queryFrame()), 1);
}

TEST_F(VideoFileCaptureTest, RecycledFramesKeepTheOrderAndASharedOneIsLeftAlone) {
    VideoFileCapture capture(writeVideo("run.avi", 15.0));
    Image first = capture.queryFrame();
    // Another matrix still shows the first frame: its pixels must not be decoded into.
    const cv::Mat kept = first.get();
    capture.recycle(first);
    EXPECT_FALSE(first.hasData());
    for (int n = 1; n < frameCount; ++n) {
        Image frame = capture.queryFrame();
        ASSERT_TRUE(frame.hasData()) << "frame " << n;
        EXPECT_EQ(numberOf(frame), n);
        capture.recycle(frame);
    }
    EXPECT_FALSE(capture.queryFrame().hasData());
    EXPECT_EQ(numberOf(Image(kept)), 0);
}

TEST_F(VideoFileCaptureTest, TakesTheRateOfTheFile) {
    EXPECT_DOUBLE_EQ(VideoFileCapture(writeVideo("a.avi", 15.0)).getFramesPerSecond(), 15.0);
    EXPECT_DOUBLE_EQ(VideoFileCapture(writeVideo("b.avi", 30.0)).getFramesPerSecond(), 30.0);
}

TEST_F(VideoFileCaptureTest, PlaysANumberedPictureSequence) {
    writeSequence("20050816T112307", 5);
    VideoFileCapture capture(path("20050816T112307_000001.png"));
    EXPECT_DOUBLE_EQ(capture.getFramesPerSecond(), VideoFileCapture::sequenceFramesPerSecond);
    for (int n = 0; n < 5; ++n) {
        const Image frame = capture.queryFrame();
        ASSERT_TRUE(frame.hasData()) << "picture " << n + 1;
        EXPECT_EQ(numberOf(frame), n);
    }
    EXPECT_FALSE(capture.hasFrame());
    EXPECT_FALSE(capture.queryFrame().hasData());
}

TEST_F(VideoFileCaptureTest, PlaysWhatTheImageRecordingWrote) {
    {
        HighGuiWriter writer(path("20050816T112307.png"), width, height, 1.0 / 30);
        for (int n = 0; n < 3; ++n)
            writer.write(Image(numberedFrame(n)));
    }
    VideoFileCapture capture(path("20050816T112307_000001.png"));
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(numberOf(capture.queryFrame()), n);
    EXPECT_FALSE(capture.hasFrame());
}

// A missing picture is told once and skipped: the next one keeps the index (and so the time) of
// its own number, and the count reaches the last picture.
TEST_F(VideoFileCaptureTest, ASequenceStartsAtTheGivenNumberAndGoesOnAfterAGap) {
    writeSequence("run", 8);
    std::filesystem::remove(path("run_000004.png"));
    std::filesystem::remove(path("run_000006.png"));
    std::filesystem::remove(path("run_000007.png"));
    VideoFileCapture capture(path("run_000002.png"));
    EXPECT_EQ(capture.getFrameCount(), 7);
    struct Expected {
        int number;
        long index;
        std::string notice;
    };
    const std::vector<Expected> expected{
        {1, 0, ""},
        {2, 1, ""},
        {4, 3,
         "VideoFileCapture - The picture \"" + path("run_000004.png") +
             "\" is missing: the sequence goes on with \"" + path("run_000005.png") + "\""},
        {7, 6,
         "VideoFileCapture - The pictures \"" + path("run_000006.png") + "\" to \"" +
             path("run_000007.png") + "\" are missing: the sequence goes on with \"" +
             path("run_000008.png") + "\""}};
    for (const Expected& frame : expected) {
        const Image picture = capture.queryFrame();
        ASSERT_TRUE(picture.hasData()) << "picture " << frame.number;
        EXPECT_EQ(numberOf(picture), frame.number);
        EXPECT_EQ(capture.getFrameIndex(), frame.index);
        EXPECT_EQ(picture.getTime() - capture.getStartTime(),
                  boost::posix_time::seconds(frame.index));
        EXPECT_EQ(capture.getNotice(), frame.notice);
    }
    EXPECT_FALSE(capture.hasFrame());
    // Seeking into the gap gives the next picture there is.
    capture.seek(4);
    EXPECT_EQ(numberOf(capture.queryFrame()), 7);
    EXPECT_EQ(capture.getFrameIndex(), 6);
}

// The search for the next picture is bounded: sequenceGapLimit missing numbers in a row end the
// sequence, one fewer does not.
TEST_F(VideoFileCaptureTest, ARunOfMissingPicturesAtTheGapLimitEndsTheSequence) {
    writeSequence("run", 1);
    for (long gap : {VideoFileCapture::sequenceGapLimit - 1, VideoFileCapture::sequenceGapLimit}) {
        char name[32];
        std::snprintf(name, sizeof name, "run_%06ld.png", gap + 2);
        const std::filesystem::path next = path(name);
        ASSERT_TRUE(cv::imwrite(next.string(), numberedFrame(5)));
        VideoFileCapture capture(path("run_000001.png"));
        EXPECT_EQ(numberOf(capture.queryFrame()), 0);
        if (gap < VideoFileCapture::sequenceGapLimit) {
            EXPECT_EQ(capture.getFrameCount(), gap + 2);
            EXPECT_EQ(numberOf(capture.queryFrame()), 5);
            EXPECT_EQ(capture.getFrameIndex(), gap + 1);
        } else {
            EXPECT_EQ(capture.getFrameCount(), 1);
        }
        EXPECT_FALSE(capture.hasFrame()) << "gap " << gap;
        std::filesystem::remove(next);
    }
}

// A picture of another size ends the sequence with an error that names both sizes, after the
// pictures before it.
TEST_F(VideoFileCaptureTest, APictureOfAnotherSizeEndsTheSequenceWithAnError) {
    writeSequence("run", 4);
    ASSERT_TRUE(cv::imwrite(path("run_000003.png"),
                            cv::Mat(height * 2, width, CV_8UC3, cv::Scalar::all(70))));
    VideoFileCapture capture(path("run_000001.png"));
    EXPECT_EQ(numberOf(capture.queryFrame()), 0);
    EXPECT_EQ(numberOf(capture.queryFrame()), 1);
    try {
        capture.queryFrame();
        ADD_FAILURE() << "the third picture was given";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(
            error.what(),
            "VideoFileCapture - The video's frame size changed at frame 2: 96x64 to 96x128");
    }
    EXPECT_FALSE(capture.queryFrame().hasData());
}

// A video whose frame size changes mid-stream: two MPEG transport streams of two sizes, one after
// the other in one file (as a recorder that was reconfigured writes it). The video library gives
// the frames after the change as the last good frame again, at the first size; the reader ends
// there with an error instead, and no frame it gave repeats the one before.
TEST_F(VideoFileCaptureTest, AVideoWhoseFrameSizeChangesEndsThereWithAnError) {
    const auto writePart = [this](const std::string& name, int partWidth, int partHeight,
                                  int first) {
        cv::VideoWriter writer(path(name), cv::CAP_FFMPEG,
                               cv::VideoWriter::fourcc('m', 'p', 'g', '1'), 25.0,
                               cv::Size(partWidth, partHeight), true);
        for (int n = first; writer.isOpened() && n < first + frameCount; ++n)
            writer.write(cv::Mat(partHeight, partWidth, CV_8UC3, cv::Scalar::all(10 * n + 5)));
        return writer.isOpened();
    };
    if (!writePart("a.ts", width, height, 0) ||
        !writePart("b.ts", width * 2, height * 2, frameCount))
        GTEST_SKIP() << "the video library writes no MPEG-1 transport stream here";
    {
        std::ofstream joined(path("joined.ts"), std::ios::binary);
        for (const char* part : {"a.ts", "b.ts"})
            joined << std::ifstream(path(part), std::ios::binary).rdbuf();
    }
    VideoFileCapture capture(path("joined.ts"));
    EXPECT_EQ(capture.getWidth(), width);
    cv::Mat previous;
    long given = 0;
    try {
        for (;;) {
            const Image frame = capture.queryFrame();
            if (!frame.hasData())
                break;
            ASSERT_LT(given, frameCount) << "a frame after the change was given";
            if (!previous.empty())
                EXPECT_GT(cv::norm(frame.get(), previous, cv::NORM_INF), 0.0)
                    << "frame " << given << " repeats the one before";
            frame.get().copyTo(previous);
            ++given;
        }
        ADD_FAILURE() << "the video ended without an error after " << given << " frames";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "VideoFileCapture - The video's frame size changed at frame " +
                      std::to_string(given) + ": 96x64 to a size the video library cannot convert");
    }
    EXPECT_GE(given, frameCount - 2);
    EXPECT_FALSE(capture.queryFrame().hasData());
}

TEST_F(VideoFileCaptureTest, RefusesWhatItCannotPlay) {
    expectFailure(path("missing.avi"));
    expectFailure(path("missing_000001.jpg"));
    expectFailure(directory.string());
    std::ofstream(path("notes.avi")) << "not a video\n";
    expectFailure(path("notes.avi"));
    // An empty video: a file the library opens that holds no frame.
    {
        cv::VideoWriter empty(path("empty.avi"), cv::CAP_OPENCV_MJPEG,
                              cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, cv::Size(8, 8));
    }
    expectFailure(path("empty.avi"));
}

// A picture of a sequence that states more than the pixel limit is never decoded: as the first
// picture it refuses the sequence with the picture's own error, later it ends the sequence.
TEST_F(VideoFileCaptureTest, ASequencePictureAboveThePixelLimitIsRefused) {
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (std::uint32_t value : {30000u, 30000u})
        for (int shift = 24; shift >= 0; shift -= 8)
            huge += static_cast<char>((value >> shift) & 0xFF);
    huge += std::string("\x08\x02\0\0\0", 5);
    std::ofstream(path("big_000001.png"), std::ios::binary) << huge;
    try {
        VideoFileCapture capture(path("big_000001.png"));
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Image - The picture is larger than 67108864 pixels");
    }
    writeSequence("run", 3);
    std::ofstream(path("run_000003.png"), std::ios::binary | std::ios::trunc) << huge;
    VideoFileCapture capture(path("run_000001.png"));
    EXPECT_EQ(numberOf(capture.queryFrame()), 0);
    EXPECT_EQ(numberOf(capture.queryFrame()), 1);
    EXPECT_FALSE(capture.hasFrame());
}

// 16-bit frames are measured on 8 bits by the first frame's range, the same mapping for every
// frame, so that a brighter frame stays brighter.
TEST_F(VideoFileCaptureTest, SixteenBitFramesAreBroughtToEightBitsByTheFirstFramesRange) {
    const cv::Mat first(height, width, CV_16UC1, cv::Scalar(1000));
    first(cv::Rect(0, 0, width / 2, height)).setTo(3000);
    ASSERT_TRUE(cv::imwrite(path("deep_000001.png"), first));
    ASSERT_TRUE(
        cv::imwrite(path("deep_000002.png"), cv::Mat(height, width, CV_16UC1, cv::Scalar(2100))));
    ASSERT_TRUE(
        cv::imwrite(path("deep_000003.png"), cv::Mat(height, width, CV_16UC1, cv::Scalar(5000))));
    VideoFileCapture capture(path("deep_000001.png"));
    ASSERT_TRUE(capture.isDepthConverted());
    double lowest = 0.0;
    double highest = 0.0;
    capture.getDepthRange(lowest, highest);
    EXPECT_EQ(lowest, 1000.0);
    EXPECT_EQ(highest, 3000.0);
    // 2100 lies 1100 above the lowest value, 1000, of a range of 2000: 140.25 of 255.
    const int expected[][2] = {{255, 0}, {140, 140}, {255, 255}};
    for (const auto& levels : expected) {
        const Image frame = capture.queryFrame();
        ASSERT_EQ(frame.get().type(), CV_8UC1);
        EXPECT_EQ(frame.get().at<unsigned char>(0, 0), levels[0]);
        EXPECT_EQ(frame.get().at<unsigned char>(0, width - 1), levels[1]);
    }
    writeSequence("plain", 2);
    EXPECT_FALSE(VideoFileCapture(path("plain_000001.png")).isDepthConverted());
}

TEST_F(VideoFileCaptureTest, DoesNotReadNamesAsProtocols) {
    // A file in the working directory named like one of the video library's protocols is read
    // as that file: the name reaches the library as an absolute path.
    const std::string video = writeVideo("run.avi", 15.0);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    std::filesystem::copy_file(video, "concat:run.avi");
    EXPECT_NO_THROW(VideoFileCapture("concat:run.avi"));
    std::filesystem::current_path(previous);
    expectFailure("concat:" + video);
}

// Frames that carry their number as eight black or white squares (bit 7 first) on a grey
// ground, which lossy codecs keep readable: for seeking in files with key frames far apart.
constexpr int codedWidth = 128;
constexpr int codedHeight = 64;

cv::Mat codedFrame(int n) {
    cv::Mat frame(codedHeight, codedWidth, CV_8UC3, cv::Scalar::all(128));
    for (int bit = 0; bit < 8; ++bit)
        frame(cv::Rect(bit * 16, 16, 16, 32))
            .setTo(cv::Scalar::all((n >> (7 - bit)) & 1 ? 255 : 0));
    return frame;
}

int codeOf(const Image& frame) {
    int n = 0;
    for (int bit = 0; bit < 8; ++bit)
        n = 2 * n + (cv::mean(frame.get()(cv::Rect(bit * 16 + 4, 20, 8, 24)))[0] > 128 ? 1 : 0);
    return n;
}

using boost::posix_time::microseconds;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

// Microseconds of frame index at the rate, as the stamps round them.
long long microsecondsOf(long index, double framesPerSecond) {
    return std::llround(index / framesPerSecond * 1e6);
}

class VideoFileCaptureRateTest : public VideoFileCaptureTest,
                                 public testing::WithParamInterface<double> {};

TEST_P(VideoFileCaptureRateTest, EveryFrameCarriesTheStartPlusItsIndexOverTheRate) {
    VideoFileCapture capture(writeVideo("run.avi", GetParam()));
    EXPECT_EQ(capture.getFrameCount(), frameCount);
    EXPECT_EQ(capture.getFrameIndex(), -1);
    const ptime start = time_from_string("2026-12-21 13:00:00");
    capture.setStartTime(start);
    for (int n = 0; n < frameCount; ++n) {
        const Image frame = capture.queryFrame();
        ASSERT_TRUE(frame.hasTime());
        EXPECT_EQ(capture.getFrameIndex(), n);
        const long long offset = (frame.getTime() - start).total_microseconds();
        // The container's position and the index agree to the rounding of the microsecond.
        EXPECT_LE(std::llabs(offset - microsecondsOf(n, GetParam())), 1) << "frame " << n;
        EXPECT_EQ(capture.getMediaTime().total_microseconds(), offset);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, VideoFileCaptureRateTest, testing::Values(25.0, 30.0, 15.0, 60.0));

struct SeekCase {
    const char* name;
    int codec; // fourcc
    int api;
};

std::ostream& operator<<(std::ostream& out, const SeekCase& c) {
    return out << c.name;
}

class VideoFileSeekTest : public VideoFileCaptureTest,
                          public testing::WithParamInterface<SeekCase> {};

TEST_P(VideoFileSeekTest, SeekingGivesExactlyTheFrameAskedForWithItsTime) {
    constexpr int frames = 90;
    const std::string file = path(GetParam().name);
    {
        cv::VideoWriter writer(file, GetParam().api, GetParam().codec, 25.0,
                               cv::Size(codedWidth, codedHeight), true);
        ASSERT_TRUE(writer.isOpened()) << "no writer for " << GetParam().name;
        for (int n = 0; n < frames; ++n)
            writer.write(codedFrame(n));
    }
    VideoFileCapture capture(file);
    ASSERT_EQ(capture.getFrameCount(), frames);
    ASSERT_TRUE(capture.canSeek());
    const ptime start = time_from_string("2026-12-21 13:00:00");
    capture.setStartTime(start);
    // Forwards and backwards, next to key frames and far from them, the last frame, the first.
    for (const long index : {50L, 49L, 1L, 89L, 12L, 13L, 75L, 0L, 37L, 38L, 36L}) {
        capture.seek(index);
        for (long n = index; n < std::min<long>(index + 3, frames); ++n) {
            const Image frame = capture.queryFrame();
            ASSERT_TRUE(frame.hasData()) << "frame " << n << " after seeking " << index;
            EXPECT_EQ(codeOf(frame), n) << "after seeking " << index;
            EXPECT_EQ(capture.getFrameIndex(), n);
            EXPECT_EQ((frame.getTime() - start).total_microseconds(), n * 40000)
                << "frame " << n << " after seeking " << index;
        }
    }
    capture.seek(frames - 1);
    EXPECT_EQ(codeOf(capture.queryFrame()), frames - 1);
    EXPECT_FALSE(capture.hasFrame());
    EXPECT_THROW(capture.seek(frames), std::out_of_range);
    EXPECT_THROW(capture.seek(-1), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoFileSeekTest,
    testing::Values(
        SeekCase{"mjpg.avi", cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), cv::CAP_OPENCV_MJPEG},
        SeekCase{"h264.mp4", cv::VideoWriter::fourcc('a', 'v', 'c', '1'), cv::CAP_FFMPEG}));

TEST_F(VideoFileCaptureTest, ASequenceNamedAfterAStampStartsAtItAndSeeks) {
    writeSequence("20050816T112307", 5);
    VideoFileCapture capture(path("20050816T112307_000002.png"));
    EXPECT_TRUE(capture.hasStartTimeOfItsOwn());
    EXPECT_EQ(capture.getStartTime(), time_from_string("2005-08-16 11:23:07"));
    EXPECT_EQ(capture.getFrameCount(), 4);
    Image frame = capture.queryFrame();
    EXPECT_EQ(numberOf(frame), 1);
    EXPECT_EQ(frame.getTime(), time_from_string("2005-08-16 11:23:07"));
    capture.seek(3);
    const Image last = capture.queryFrame();
    EXPECT_EQ(numberOf(last), 4);
    // One picture a second.
    EXPECT_EQ(last.getTime(), time_from_string("2005-08-16 11:23:10"));
    EXPECT_FALSE(capture.hasFrame());

    writeSequence("run", 2);
    VideoFileCapture plain(path("run_000001.png"));
    EXPECT_FALSE(plain.hasStartTimeOfItsOwn());
    const ptime start = time_from_string("2026-12-21 13:00:00");
    plain.setStartTime(start);
    plain.queryFrame();
    EXPECT_EQ(plain.queryFrame().getTime(), start + boost::posix_time::seconds(1));
}

struct NameCase {
    const char* name;
    bool isPicture;
    bool isSequence;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << '"' << c.name << '"';
}

class SequenceNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(SequenceNameTest, KnowsTheImageRecordingsNames) {
    EXPECT_EQ(VideoFileCapture::hasPictureExtension(GetParam().name), GetParam().isPicture);
    EXPECT_EQ(VideoFileCapture::isSequenceFile(GetParam().name), GetParam().isSequence);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SequenceNameTest,
    testing::Values(NameCase{"20050816T112307_000001.jpg", true, true},
                    NameCase{"dir/run_000042.PNG", true, true},
                    NameCase{"_000001.tiff", true, true}, NameCase{"run_000001.avi", false, false},
                    NameCase{"run000001.jpg", true, false}, NameCase{"run_00001.jpg", true, false},
                    NameCase{"run_0000a1.jpg", true, false},
                    NameCase{"20050816T112307.jpg", true, false},
                    NameCase{"000001.jpg", true, false}, NameCase{"run_000001", false, false},
                    NameCase{"dir.jpg/run_000001", false, false},
                    NameCase{"run.jpeg.avi", false, false}));

} // namespace

namespace {

// What is done with a capture before it is closed while its reader decodes ahead.
struct CloseCase {
    const char* name;
    int framesTaken;
    long seekTo; // -1: no seek
    bool recycle;
};

std::ostream& operator<<(std::ostream& out, const CloseCase& c) {
    return out << c.name;
}

class VideoFileCloseTest : public VideoFileCaptureTest,
                           public testing::WithParamInterface<CloseCase> {};

// Closing a video, or opening another beside it, while the reader is decoding ahead returns
// (a reader that blocked would hang the test until its time limit) and leaves nothing behind
// (the sanitizers' leak check); the second capture gives its frames in order from the first.
TEST_P(VideoFileCloseTest, ClosingWhileTheReaderDecodesNeitherBlocksNorLosesOrder) {
    const CloseCase& c = GetParam();
    const std::string file = path("long.avi");
    {
        cv::VideoWriter writer(file, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0,
                               cv::Size(codedWidth, codedHeight), true);
        ASSERT_TRUE(writer.isOpened());
        for (int n = 0; n < 60; ++n)
            writer.write(codedFrame(n));
    }
    for (int round = 0; round < 8; ++round) {
        auto first = std::make_unique<VideoFileCapture>(file);
        for (int n = 0; n < c.framesTaken; ++n) {
            Image frame = first->queryFrame();
            ASSERT_EQ(codeOf(frame), n);
            if (c.recycle)
                first->recycle(frame);
        }
        if (c.seekTo >= 0)
            first->seek(c.seekTo);
        // Another video opened while the first still reads ahead, as File/Open does before the
        // old one is let go.
        VideoFileCapture second(file);
        first.reset();
        for (int n = 0; n < 5; ++n)
            ASSERT_EQ(codeOf(second.queryFrame()), n) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(States, VideoFileCloseTest,
                         testing::Values(CloseCase{"Opened", 0, -1, false},
                                         CloseCase{"AfterAFrame", 1, -1, false},
                                         CloseCase{"WithRecycledFrames", 6, -1, true},
                                         CloseCase{"JustAfterASeek", 2, 40, false},
                                         CloseCase{"AtTheLastFrames", 0, 58, false}),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
