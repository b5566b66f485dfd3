/*
 * Checks HighGuiWriter by writing generated textures into a temporary directory and reading the
 * results back with OpenCV. The extension of the path decides the output: avi gives a single MJPG
 * video, while the picture types give one numbered file per write. Wherever pixels are read back,
 * the writer has been destroyed first, so its output is complete. Failures surface from write as a
 * std::runtime_error with one fixed text, not from the constructor.
 */
#include "imaging/HighGuiWriter.h"

#include "imaging/Image.h"

#include "PictureTesting.h"
#include "TempDirectory.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int width = 64;
constexpr int height = 48;

// The smooth textures at this file's frame size; their measured codec errors give the tolerances
// below (5 for JPEG, 6 for MJPG).
Image texture(int index, int channels = 3) {
    return picture_testing::smoothTexture(index, channels, width, height);
}

// A std::string makes the comparison with what() compare characters instead of pointers.
std::string writeFailed() {
    return "HighGuiWriter::write - failed";
}

// Expects write to throw the writer's failure.
void expectWriteFails(HighGuiWriter& writer, const Image& frame) {
    // Only std::runtime_error and its subclasses are caught; another exception leaves this
    // function and fails the test through GoogleTest.
    try {
        writer.write(frame);
        ADD_FAILURE() << "write did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), writeFailed());
    }
}

class HighGuiWriterTest : public testing::Test {
protected:
    TempDirectory directory{"odrel-writer"};
};

struct PictureCase {
    const char* type;
    double tolerance; // mean absolute difference per channel value; 0 for lossless types
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter by
// its type name.
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.type;
}

class HighGuiWriterPictureTest : public HighGuiWriterTest,
                                 public testing::WithParamInterface<PictureCase> {};

} // namespace

TEST_P(HighGuiWriterPictureTest, EachFrameBecomesItsOwnNumberedFile) {
    const std::string type = GetParam().type;
    std::vector<Image> frames;
    {
        // The number goes between stem and extension, counts from 1 and has six digits:
        // 20050816T112307.png becomes 20050816T112307_000001.png for the first frame.
        HighGuiWriter writer(directory.path(std::string("20050816T112307.") + type), width, height,
                             1.0 / 30);
        for (int i = 0; i < 3; ++i) {
            frames.push_back(texture(i));
            writer.write(frames.back());
        }
    }
    const std::set<std::string> expected = {"20050816T112307_000001." + type,
                                            "20050816T112307_000002." + type,
                                            "20050816T112307_000003." + type};
    // Comparing the whole listing also rules out extra files, such as one under the name without a
    // number.
    ASSERT_EQ(directory.entries(), expected);
    // The set iterates in name order, which the zero-padded numbers make the order of writing, so
    // index pairs each file with its frame.
    int index = 0;
    for (const std::string& name : expected) {
        // IMREAD_UNCHANGED keeps the stored channel count; the default mode would convert to three
        // channels and make the type check pass for grey files too.
        const cv::Mat read = cv::imread(directory.path(name), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(read.type(), CV_8UC3) << name;
        ASSERT_EQ(read.size(), cv::Size(width, height)) << name;
        const cv::Mat& written = frames[index++].get();
        if (GetParam().tolerance == 0)
            EXPECT_EQ(cv::norm(read, written, cv::NORM_INF), 0.0) << name;
        else
            EXPECT_LE(picture_testing::meanAbsoluteDifference(read, written), GetParam().tolerance)
                << name;
    }
}

// Every colour type of the recording dialog's list.
INSTANTIATE_TEST_SUITE_P(
    ChooserTypes, HighGuiWriterPictureTest,
    testing::Values(PictureCase{"jpg", 5}, PictureCase{"png", 0}, PictureCase{"tif", 0},
                    PictureCase{"bmp", 0}, PictureCase{"dib", 0}, PictureCase{"jpe", 5},
                    PictureCase{"jpeg", 5}, PictureCase{"tiff", 0}, PictureCase{"ppm", 0},
                    PictureCase{"sr", 0}, PictureCase{"ras", 0}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.type); });

TEST_F(HighGuiWriterTest, GreyTypesGetColourFramesAsGrey) {
    const Image frame = texture(7);
    cv::Mat grey;
    // The reference uses OpenCV's own conversion, and the PGM must match it exactly.
    cv::cvtColor(frame.get(), grey, cv::COLOR_BGR2GRAY);
    {
        HighGuiWriter pgm(directory.path("a.pgm"), width, height, 1);
        pgm.write(frame);
        HighGuiWriter pbm(directory.path("b.pbm"), width, height, 1);
        pbm.write(frame);
    }
    const cv::Mat readGrey = cv::imread(directory.path("a_000001.pgm"), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(readGrey.type(), CV_8UC1);
    EXPECT_EQ(cv::norm(readGrey, grey, cv::NORM_INF), 0.0);
    const cv::Mat readBits = cv::imread(directory.path("b_000001.pbm"), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(readBits.type(), CV_8UC1);
    ASSERT_EQ(readBits.size(), cv::Size(width, height));
    // A bitmap has one bit per pixel, so every value must read as 0 or 255: the two counts add up
    // to 64 * 48 = 3072. Which pixels become white is left open.
    EXPECT_EQ(cv::countNonZero(readBits == 0) + cv::countNonZero(readBits == 255), width * height);
}

TEST_F(HighGuiWriterTest, GreyAndFourChannelFramesAreStoredAsTheyAre) {
    const Image grey = texture(1, 1);
    const Image bgra = texture(2, 4);
    {
        // One writer takes both frames, so the channel count may change from one picture to the
        // next.
        HighGuiWriter writer(directory.path("s.png"), width, height, 1);
        writer.write(grey);
        writer.write(bgra);
    }
    // cv::norm needs both matrices to have the same size and type, so a changed channel count
    // cannot pass as equal.
    EXPECT_EQ(cv::norm(cv::imread(directory.path("s_000001.png"), cv::IMREAD_UNCHANGED), grey.get(),
                       cv::NORM_INF),
              0.0);
    EXPECT_EQ(cv::norm(cv::imread(directory.path("s_000002.png"), cv::IMREAD_UNCHANGED), bgra.get(),
                       cv::NORM_INF),
              0.0);
}

TEST_F(HighGuiWriterTest, WritesTheRegionOfInterest) {
    Image frame = texture(3);
    frame.setROI(cv::Rect(8, 4, 20, 10));
    {
        // The writer is given the size of the region, 20 x 10, not that of the 64 x 48 picture
        // around it.
        HighGuiWriter writer(directory.path("r.png"), 20, 10, 1);
        writer.write(frame);
    }
    const cv::Mat read = cv::imread(directory.path("r_000001.png"), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(cv::norm(read, frame.view(), cv::NORM_INF), 0.0);
}

TEST_F(HighGuiWriterTest, MissingDirectoryFailsEveryWriteAndWritesNothing) {
    // Construction succeeds although the directory is missing; each write then reports the failure
    // afresh.
    HighGuiWriter writer(directory.path("missing/20050816T112307.png"), width, height, 1);
    expectWriteFails(writer, texture(0));
    expectWriteFails(writer, texture(1));
    EXPECT_TRUE(directory.entries().empty());
}

TEST_F(HighGuiWriterTest, FailedFrameLeavesItsNumberOut) {
    const fs::path sub = directory.path() / "later";
    HighGuiWriter writer((sub / "t.png").string(), width, height, 1);
    // This failure uses up number 1. Once the directory exists, the same writer carries on with 2,
    // so a file's number is the position of its frame among all write calls.
    expectWriteFails(writer, texture(0));
    fs::create_directory(sub);
    writer.write(texture(1));
    EXPECT_TRUE(fs::exists(sub / "t_000002.png"));
    EXPECT_FALSE(fs::exists(sub / "t_000001.png"));
}

TEST_F(HighGuiWriterTest, TypeWithoutPictureWriterFails) {
    HighGuiWriter unknown(directory.path("x.xyz"), width, height, 1);
    expectWriteFails(unknown, texture(0));
    // A path with no extension at all is refused in the same way as an unknown one.
    HighGuiWriter none(directory.path("x"), width, height, 1);
    expectWriteFails(none, texture(0));
    EXPECT_TRUE(directory.entries().empty());
}

TEST_F(HighGuiWriterTest, EmptyOrTwoChannelFrameFails) {
    HighGuiWriter writer(directory.path("e.png"), width, height, 1);
    // A frame without pixels and one with two channels both throw, and neither leaves a partial
    // file behind.
    expectWriteFails(writer, Image());
    expectWriteFails(writer, Image(width, height, 2, 0));
    EXPECT_TRUE(directory.entries().empty());
}

TEST_F(HighGuiWriterTest, WriterWithoutFramesLeavesNoPictureFile) {
    { HighGuiWriter writer(directory.path("n.jpg"), width, height, 1); }
    // For picture types neither constructing nor destroying the writer creates a file; only write
    // does.
    EXPECT_TRUE(directory.entries().empty());
}

TEST_F(HighGuiWriterTest, AviIsOneMjpgVideoWithOneFramePerWrite) {
    std::vector<Image> frames;
    {
        HighGuiWriter writer(directory.path("20050816T112307.avi"), width, height, 1.0 / 30);
        for (int i = 0; i < 4; ++i) {
            frames.push_back(texture(i));
            writer.write(frames.back());
        }
    }
    // The video keeps the given name with no number added, however many frames it holds.
    EXPECT_EQ(directory.entries(), std::set<std::string>{"20050816T112307.avi"});
    // Naming the backend keeps OpenCV from choosing another one that might report properties
    // differently.
    cv::VideoCapture video(directory.path("20050816T112307.avi"), cv::CAP_FFMPEG);
    ASSERT_TRUE(video.isOpened());
    // get returns a double, while fourcc gives an int.
    EXPECT_EQ(static_cast<int>(video.get(cv::CAP_PROP_FOURCC)),
              cv::VideoWriter::fourcc('M', 'J', 'P', 'G'));
    std::size_t count = 0;
    for (cv::Mat read; video.read(read); ++count) {
        // Guards the index into frames when the video holds too many; the check after the loop
        // catches too few.
        ASSERT_LT(count, frames.size());
        ASSERT_EQ(read.size(), cv::Size(width, height));
        EXPECT_LE(picture_testing::meanAbsoluteDifference(read, frames[count].get()), 6.0)
            << "frame " << count;
    }
    EXPECT_EQ(count, frames.size());
}

TEST_F(HighGuiWriterTest, AviRefusesFramesThatDoNotFitAndStaysUsable) {
    const Image grey = texture(5, 1);
    {
        HighGuiWriter writer(directory.path("v.avi"), width, height, 1);
        // A frame 66 pixels wide does not fit a video of 64. These refusals must not spoil the
        // writer for the valid frame that follows.
        expectWriteFails(writer, Image(width + 2, height, 3, 0));
        expectWriteFails(writer, Image(width, height, 3, 5));
        expectWriteFails(writer, Image());
        writer.write(grey);
    }
    cv::VideoCapture video(directory.path("v.avi"), cv::CAP_FFMPEG);
    ASSERT_TRUE(video.isOpened());
    cv::Mat read;
    ASSERT_TRUE(video.read(read));
    ASSERT_EQ(read.type(), CV_8UC3);
    cv::Mat expected;
    // The grey frame comes back as three channels, so the reference is expanded likewise before
    // comparing; the tolerance covers MJPG loss.
    cv::cvtColor(grey.get(), expected, cv::COLOR_GRAY2BGR);
    EXPECT_LE(picture_testing::meanAbsoluteDifference(read, expected), 6.0);
    // A single readable frame shows that the three refused ones added nothing to the video.
    EXPECT_FALSE(video.read(read));
}

TEST_F(HighGuiWriterTest, AviInMissingDirectoryFails) {
    // As with pictures, a missing directory shows up at the first write and not here.
    HighGuiWriter writer(directory.path("missing/v.avi"), width, height, 1);
    expectWriteFails(writer, texture(0));
    EXPECT_TRUE(directory.entries().empty());
}

class HighGuiWriterRateTest : public HighGuiWriterTest,
                              public testing::WithParamInterface<double> {};

// The recording frequencies the dialog allows run from 1/900 Hz to 833 Hz (a video's rate, 25
// Hz, among them); the container stores the rate to about a thousandth of a frame per second.
TEST_P(HighGuiWriterRateTest, AviKeepsTheFrameRate) {
    const double rate = GetParam();
    {
        HighGuiWriter writer(directory.path("f.avi"), width, height, rate);
        writer.write(texture(0));
        writer.write(texture(1));
    }
    cv::VideoCapture video(directory.path("f.avi"), cv::CAP_FFMPEG);
    ASSERT_TRUE(video.isOpened());
    // For 1.0 / 30, about 0.0333, a reading from 0.0323 to 0.0343 passes.
    EXPECT_NEAR(video.get(cv::CAP_PROP_FPS), rate, 0.001);
}

INSTANTIATE_TEST_SUITE_P(RecordingFrequencies, HighGuiWriterRateTest,
                         testing::Values(833.0, 25.0, 2.0, 1.0, 0.4, 1.0 / 30, 1.0 / 900));
