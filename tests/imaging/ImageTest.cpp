/*
 * Exercises Image, a picture that keeps an OpenCV matrix together with a region of interest (ROI),
 * a channel of interest (COI) and a time. Tests build small or seeded random pictures, apply one
 * operation, then compare pixels, region and channel with values worked out independently. Buffer
 * addresses tell a shared or moved picture from a copied one. Refused calls run through
 * expectFailure, which demands an exact exception type and text, and many tests then confirm that
 * the picture kept its earlier state. Tables of parameters feed the suites for creation, regions,
 * channels, names, reserve and the keepers, and the last part loads files from the test data or a
 * temporary directory.
 */
#include "imaging/Image.h"

#include "PictureTesting.h"
#include "TempDirectory.h"
#include "imaging/PictureHeader.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include <sys/stat.h>

namespace {

using picture_testing::channelOf;
using picture_testing::maxDifference;

const std::string aero = std::string(ODREL_TEST_DATA) + "/aero1.jpg";

// An expected failure: the exact exception type and its text.
struct Failure {
    // A pointer, because std::type_info cannot be copied while Failure is stored by value in the
    // parameter tables. The object that typeid yields lives until the program ends, so the pointer
    // stays valid.
    const std::type_info* type;
    std::string text;
};

// Lets expectFailure name the missing exception in its message. The type name is whatever the
// compiler's type_info gives, so it may be mangled and serves only for reading.
std::ostream& operator<<(std::ostream& out, const Failure& f) {
    return out << f.type->name() << " \"" << f.text << "\"";
}

Failure runtimeError(const std::string& text) {
    return {&typeid(std::runtime_error), text};
}
Failure outOfRange(const std::string& text) {
    return {&typeid(std::out_of_range), text};
}
Failure domainError(const std::string& text) {
    return {&typeid(std::domain_error), text};
}

// Runs the work and compares the dynamic type of what it throws, so an exception of a class
// derived from the expected one does not match. ADD_FAILURE only records the failure and does not
// throw, which is why it can stand inside the try block. Something thrown that is not a
// std::exception passes through to the test framework.
void expectFailure(const std::function<void()>& work, const Failure& expected) {
    try {
        work();
        ADD_FAILURE() << "nothing thrown, expected " << expected;
    } catch (const std::exception& e) {
        EXPECT_EQ(typeid(e), *expected.type) << "thrown: " << typeid(e).name();
        EXPECT_EQ(std::string(e.what()), expected.text);
    }
}

// A picture of seeded random pixels.
Image randomPicture(int width, int height, int channels, int depthCode = 0) {
    Image image(width, height, channels, depthCode);
    // The seed depends only on size and channel count, so equal arguments give equal pixels in
    // each run. Two pictures of the same layout are therefore identical, and a test that must tell
    // them apart has to compare buffer addresses instead of pixels.
    cv::RNG rng(width * 7919 + height * 31 + channels);
    // The upper bound is exclusive, so values run from 0 to 255. With a 16-bit depth code the
    // pixels still stay below 256.
    rng.fill(image.get(), cv::RNG::UNIFORM, 0, 256);
    return image;
}

} // namespace

// Construction and ownership

TEST(ImageTest, DefaultImageIsEmptyAndCopiesToAnEmptyImage) {
    // Without data, the getters are still expected to answer with zeros and empty matrices instead
    // of throwing, and the copy must cope with having no pixels to clone.
    const Image empty;
    EXPECT_FALSE(empty.hasData());
    EXPECT_TRUE(empty.get().empty());
    EXPECT_TRUE(empty.view().empty());
    EXPECT_EQ(empty.getROI(), cv::Rect(0, 0, 0, 0));
    EXPECT_EQ(empty.getCOI(), 0);
    EXPECT_EQ(empty.getWidth(), 0u);
    EXPECT_EQ(empty.getHeight(), 0u);
    const Image copy(empty);
    EXPECT_FALSE(copy.hasData());
    EXPECT_EQ(copy.getROI(), cv::Rect(0, 0, 0, 0));
}

struct Layout {
    int channels;
    int depthCode;
};

// Used by the test framework to print the parameter of a failing case, and again by the printer of
// ReserveCase below, so it has to be declared before that one.
std::ostream& operator<<(std::ostream& out, const Layout& l) {
    return out << l.channels << " channels depth " << l.depthCode;
}

class ImageLayoutTest : public testing::TestWithParam<Layout> {};

TEST_P(ImageLayoutTest, CreatesAPictureOfThatLayout) {
    const Layout layout = GetParam();
    // Width and height differ so that exchanged arguments would show in the getters and in the
    // region.
    const Image image(7, 5, layout.channels, layout.depthCode);
    ASSERT_TRUE(image.hasData());
    EXPECT_EQ(image.getWidth(), 7u);
    EXPECT_EQ(image.getHeight(), 5u);
    EXPECT_EQ(image.getNChannels(), layout.channels);
    EXPECT_EQ(image.get().depth(), layout.depthCode);
    EXPECT_EQ(image.getROI(), cv::Rect(0, 0, 7, 5));
    EXPECT_EQ(image.getCOI(), 0);
}

// The rows use each depth code from 0 to 6 once and spread the channel counts 1 to 4 over them,
// instead of trying all 28 combinations.
INSTANTIATE_TEST_SUITE_P(Layouts, ImageLayoutTest,
                         testing::Values(Layout{1, 0}, Layout{2, 1}, Layout{3, 2}, Layout{4, 3},
                                         Layout{1, 4}, Layout{3, 5}, Layout{4, 6}));

TEST(ImageTest, DepthCodesAreTheLibrarysDepths) {
    // The position in this array is the depth code, so the order matters: code 2 must give CV_16U
    // and code 5 must give CV_32F.
    const int depths[] = {CV_8U, CV_8S, CV_16U, CV_16S, CV_32S, CV_32F, CV_64F};
    for (int code = 0; code <= 6; ++code)
        EXPECT_EQ(Image(2, 2, 1, code).get().depth(), depths[code]) << "code " << code;
}

struct BadCreation {
    int width, height, channels, depthCode;
    Failure failure;
};

std::ostream& operator<<(std::ostream& out, const BadCreation& c) {
    return out << c.width << "x" << c.height << " " << c.channels << " channels depth "
               << c.depthCode;
}

class ImageBadCreationTest : public testing::TestWithParam<BadCreation> {};

TEST_P(ImageBadCreationTest, Throws) {
    const BadCreation c = GetParam();
    // The local image exists only to run the constructor; the lambda delays that until
    // expectFailure is inside its try block.
    expectFailure([&] { const Image image(c.width, c.height, c.channels, c.depthCode); },
                  c.failure);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageBadCreationTest,
    testing::Values(BadCreation{4, 4, 3, 7, runtimeError("Image - Depth isn't supported")},
                    BadCreation{4, 4, 3, -1, runtimeError("Image - Depth isn't supported")},
                    // The depth is checked first.
                    BadCreation{0, 4, 0, 9, runtimeError("Image - Depth isn't supported")},
                    // A picture without pixels cannot hold data.
                    BadCreation{0, 4, 1, 0, runtimeError("Image - C'tor failed")},
                    BadCreation{4, 0, 1, 0, runtimeError("Image - C'tor failed")},
                    BadCreation{0, 0, 3, 0, runtimeError("Image - C'tor failed")},
                    BadCreation{-3, 4, 1, 0, runtimeError("Image - C'tor failed")},
                    BadCreation{4, 4, 0, 0, runtimeError("Image - C'tor failed")},
                    BadCreation{4, 4, -1, 0, runtimeError("Image - C'tor failed")},
                    BadCreation{4, 4, 5, 0, runtimeError("Image - C'tor failed")}));

TEST(ImageTest, TakesAMatrixWithoutCopying) {
    // The matrix constructor takes rows first: 4 rows and 6 columns give a picture 6 wide and 4
    // high, hence the region 0, 0, 6, 4 below.
    cv::Mat mat(4, 6, CV_8UC3);
    const Image image(mat);
    EXPECT_EQ(image.get().data, mat.data);
    EXPECT_EQ(image.getROI(), cv::Rect(0, 0, 6, 4));
    // A matrix of five channels gets through this constructor, unlike the one taking a size, which
    // refuses five channels. The error is expected only when the channel count is asked for, as
    // the text with getNChannels shows.
    expectFailure([] { Image(cv::Mat(2, 2, CV_8UC(5))).getNChannels(); },
                  outOfRange("Image::getNChannels - Invalid number of channels"));
}

TEST(ImageTest, CopyIsDeepAndKeepsRegionAndChannelOfInterest) {
    Image original = randomPicture(20, 10, 3);
    original.setROI(cv::Rect(2, 3, 5, 4));
    original.setCOI(2);
    Image copy(original);
    EXPECT_NE(copy.get().data, original.get().data);
    EXPECT_EQ(maxDifference(copy.get(), original.get()), 0.0);
    EXPECT_EQ(copy.getROI(), cv::Rect(2, 3, 5, 4));
    EXPECT_EQ(copy.getCOI(), 2);
    // Taken before the copy is blanked. If the copy shared pixels with the original, the original
    // would turn to zeros and differ from this third picture.
    const Image before(original);
    copy.get().setTo(cv::Scalar::all(0));
    EXPECT_EQ(maxDifference(original.get(), before.get()), 0.0);
}

TEST(ImageTest, SwapMovesThePictureWithoutCopying) {
    Image full = randomPicture(20, 10, 3);
    full.setROI(cv::Rect(1, 1, 4, 4));
    full.setCOI(3);
    // The address of the pixels is remembered so that the swap can be shown to hand over the
    // buffer itself; equal pixels alone would also result from a copy.
    const uchar* pixels = full.get().data;
    Image empty;
    empty.swap(full);
    EXPECT_FALSE(full.hasData());
    // Region and channel travel with the pixels in both directions, so the picture that gave its
    // data away is left exactly like a default image, not with a region over nothing.
    EXPECT_EQ(full.getROI(), cv::Rect(0, 0, 0, 0));
    EXPECT_EQ(full.getCOI(), 0);
    ASSERT_TRUE(empty.hasData());
    EXPECT_EQ(empty.get().data, pixels);
    EXPECT_EQ(empty.getROI(), cv::Rect(1, 1, 4, 4));
    EXPECT_EQ(empty.getCOI(), 3);
}

namespace {

// Returns either no picture or the one it was given, as a frame source does: with two returns,
// the compiler cannot build the result in place, so the result is moved or copied.
Image frameOrNone(bool none, Image frame) {
    if (none)
        return Image();
    return frame;
}

} // namespace

TEST(ImageTest, AFrameReturnedByValueKeepsItsPixelsAndTime) {
    Image frame = randomPicture(20, 10, 3);
    frame.setROI(cv::Rect(2, 2, 6, 5));
    frame.setCOI(1);
    // The time lies 40 milliseconds after midnight, so a time cut to whole seconds on the way
    // would fail the comparison.
    const boost::posix_time::ptime time(boost::gregorian::date(2026, 12, 21),
                                        boost::posix_time::microseconds(40000));
    frame.setTime(time);
    const uchar* pixels = frame.get().data;
    const Image returned = frameOrNone(false, std::move(frame));
    // The same address proves that the return moved the picture: the copy constructor makes a new
    // buffer, as CopyIsDeepAndKeepsRegionAndChannelOfInterest checks.
    EXPECT_EQ(returned.get().data, pixels);
    EXPECT_EQ(returned.getROI(), cv::Rect(2, 2, 6, 5));
    EXPECT_EQ(returned.getCOI(), 1);
    EXPECT_EQ(returned.getTime(), time);
    // The const picture has to be copied to become the argument. The argument holds data and the
    // result must not, so the empty branch cannot pass by handing its input back.
    EXPECT_FALSE(frameOrNone(true, Image(returned)).hasData());
}

TEST(ImageTest, ViewIsTheRegionOfInterestSharingThePixels) {
    Image image(20, 10, 1, 0);
    image.get().setTo(cv::Scalar(0));
    // Covers columns 4 to 9 and rows 2 to 4. The checks below address pixels as row, column: (2,
    // 4) and (4, 9) are opposite corners inside, (1, 4) lies just above and (2, 10) just to the
    // right. Writing through the view must set 6 * 3 = 18 pixels and no others.
    image.setROI(cv::Rect(4, 2, 6, 3));
    cv::Mat view = image.view();
    EXPECT_EQ(view.size(), cv::Size(6, 3));
    view.setTo(cv::Scalar(9));
    EXPECT_EQ(image.get().at<uchar>(2, 4), 9);
    EXPECT_EQ(image.get().at<uchar>(4, 9), 9);
    EXPECT_EQ(image.get().at<uchar>(1, 4), 0);
    EXPECT_EQ(image.get().at<uchar>(2, 10), 0);
    EXPECT_EQ(cv::countNonZero(image.get()), 18);
}

// Channel of interest

TEST(ImageTest, SetCOIAcceptsAllChannelsAndEachChannel) {
    Image image(4, 4, 3, 0);
    // 0 stands for all channels, and the channels themselves are numbered from 1, so a picture of
    // three channels accepts 0 to 3.
    for (int coi = 0; coi <= 3; ++coi) {
        image.setCOI(coi);
        EXPECT_EQ(image.getCOI(), coi);
    }
}

class ImageBadCOITest : public testing::TestWithParam<int> {};

TEST_P(ImageBadCOITest, IsRefusedAndLeavesTheChannelAsItWas) {
    Image image(4, 4, 3, 0);
    // A valid channel other than the default 0 is set first; otherwise a refused call that reset
    // the channel to 0 would go unnoticed.
    image.setCOI(2);
    expectFailure([&] { image.setCOI(GetParam()); }, outOfRange("Image::setCOI - Invalid channel"));
    EXPECT_EQ(image.getCOI(), 2);
}

// The limit comes from the picture: 4 is refused here because it has three channels, while
// CoiKeeperRestoresTheChannelOfInterest sets 4 on a picture of four.
INSTANTIATE_TEST_SUITE_P(Channels, ImageBadCOITest, testing::Values(-1, 4, 5));

// Region of interest

struct RegionCase {
    cv::Rect requested;
    std::optional<cv::Rect> result; // none: refused
};

std::ostream& operator<<(std::ostream& out, const RegionCase& c) {
    return out << c.requested.x << " " << c.requested.y << " " << c.requested.width << " "
               << c.requested.height;
}

class ImageSetROITest : public testing::TestWithParam<RegionCase> {};

TEST_P(ImageSetROITest, ClipsToThePictureOrRefuses) {
    const RegionCase c = GetParam();
    Image image(640, 480, 1, 0);
    // Gives the picture a region that no table row asks for, so a refused request can be seen to
    // leave it untouched and an accepted one to replace it.
    image.setROI(cv::Rect(1, 2, 3, 4));
    if (c.result) {
        image.setROI(c.requested);
        EXPECT_EQ(image.getROI(), *c.result);
    } else {
        expectFailure([&] { image.setROI(c.requested); },
                      outOfRange("Image::setROI - Invalid region"));
        EXPECT_EQ(image.getROI(), cv::Rect(1, 2, 3, 4));
    }
}

// A request is cut to its overlap with the 640 x 480 picture. For -10, -20, 100, 50 the right edge
// is -10 + 100 = 90 and the bottom edge -20 + 50 = 30, which leaves 0, 0, 90, 30. With INT_MAX as
// width, x + width does not fit an int, yet the result must be 640 - 10 = 630. A region of zero
// size inside the picture is accepted, but one that only touches an edge, such as -10, 0, 10, 5,
// shares no pixel and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageSetROITest,
    testing::Values(RegionCase{cv::Rect(10, 20, 100, 50), cv::Rect(10, 20, 100, 50)},
                    RegionCase{cv::Rect(0, 0, 640, 480), cv::Rect(0, 0, 640, 480)},
                    RegionCase{cv::Rect(-10, -20, 100, 50), cv::Rect(0, 0, 90, 30)},
                    RegionCase{cv::Rect(600, 450, 100, 100), cv::Rect(600, 450, 40, 30)},
                    RegionCase{cv::Rect(-5, -5, 1000, 1000), cv::Rect(0, 0, 640, 480)},
                    RegionCase{cv::Rect(10, 10, INT_MAX, INT_MAX), cv::Rect(10, 10, 630, 470)},
                    RegionCase{cv::Rect(5, 6, 0, 0), cv::Rect(5, 6, 0, 0)},
                    RegionCase{cv::Rect(639, 479, 1, 1), cv::Rect(639, 479, 1, 1)},
                    RegionCase{cv::Rect(640, 0, 10, 10), std::nullopt},
                    RegionCase{cv::Rect(0, 480, 10, 10), std::nullopt},
                    RegionCase{cv::Rect(-100, 0, 50, 10), std::nullopt},
                    RegionCase{cv::Rect(-10, 0, 10, 5), std::nullopt},
                    RegionCase{cv::Rect(0, -10, 5, 10), std::nullopt},
                    RegionCase{cv::Rect(0, 0, -1, 10), std::nullopt},
                    RegionCase{cv::Rect(0, 0, 10, -1), std::nullopt}));

TEST(ImageTest, SetROIOnAnImageWithoutDataIsRefused) {
    Image empty;
    expectFailure([&] { empty.setROI(cv::Rect(0, 0, 1, 1)); },
                  outOfRange("Image::setROI - Invalid region"));
}

// getChannel and setChannel

struct ChannelCase {
    int channels;
    unsigned channel;
};

std::ostream& operator<<(std::ostream& out, const ChannelCase& c) {
    return out << "channel " << c.channel << " of " << c.channels;
}

class ImageChannelRoundTripTest : public testing::TestWithParam<ChannelCase> {};

// Takes one channel of the region out into a work image, inverts it there and writes it back, then
// compares the whole picture with one assembled by OpenCV alone. Comparing the whole picture also
// catches writes outside the region or into another channel.
TEST_P(ImageChannelRoundTripTest, RegionGoesOutAndComesBackInPlace) {
    const ChannelCase c = GetParam();
    const cv::Rect region(10, 20, 100, 50);
    Image image = randomPicture(640, 480, c.channels);
    image.setROI(region);
    const Image before(image);

    // Starts without data, so getChannel has to create the buffer itself, exactly as large as the
    // region.
    Image work;
    image.getChannel(c.channel, work);
    EXPECT_EQ(work.getROI(), cv::Rect(0, 0, 100, 50));
    EXPECT_EQ(work.getNChannels(), 1);
    EXPECT_EQ(work.get().depth(), CV_8U);
    // Image counts channels from 1 and OpenCV counts planes from 0, so channel 3 of a BGR picture
    // is plane 2.
    const int plane = static_cast<int>(c.channel) - 1;
    EXPECT_EQ(maxDifference(work.view(), channelOf(cv::Mat(before.get(), region), plane)), 0.0);
    EXPECT_EQ(image.getROI(), region);

    // The view shares the pixels of the work image, so inverting it in place changes what
    // setChannel reads. Inversion turns v into 255 - v, which never equals v, so each pixel of the
    // channel changes.
    cv::Mat workView = work.view();
    cv::bitwise_not(workView, workView);
    image.setChannel(c.channel, work);
    EXPECT_EQ(image.getROI(), region);

    cv::Mat expected = before.get().clone();
    // A header on the same pixels as expected, not a copy: inserting the inverted plane here is
    // what updates expected inside the region.
    cv::Mat expectedRegion(expected, region);
    cv::Mat inverted;
    cv::bitwise_not(channelOf(expectedRegion, plane), inverted);
    cv::insertChannel(inverted, expectedRegion, plane);
    EXPECT_EQ(maxDifference(image.get(), expected), 0.0);
    // The guard against a no-op: the picture did change.
    EXPECT_GT(maxDifference(image.get(), before.get()), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Channels, ImageChannelRoundTripTest,
                         testing::Values(ChannelCase{3, 1}, ChannelCase{3, 2}, ChannelCase{3, 3},
                                         ChannelCase{4, 4}, ChannelCase{1, 1}, ChannelCase{2, 2}));

class ImageInvalidChannelTest : public testing::TestWithParam<unsigned> {};

// Fixes the order inside getChannel: the work image is reserved first and the channel number
// checked afterwards. After the exception the caller is therefore left with a one-channel work
// image of the region's size.
TEST_P(ImageInvalidChannelTest, GetChannelThrowsAfterReservingWork) {
    Image image = randomPicture(640, 480, 3);
    image.setROI(cv::Rect(10, 20, 100, 50));
    Image work;
    expectFailure([&] { image.getChannel(GetParam(), work); },
                  outOfRange("Image::getChannel - Invalid channel"));
    ASSERT_TRUE(work.hasData());
    EXPECT_EQ(work.getWidth(), 100u);
    EXPECT_EQ(work.getHeight(), 50u);
    EXPECT_EQ(work.getNChannels(), 1);
    EXPECT_EQ(work.getROI(), cv::Rect(0, 0, 100, 50));
}

TEST_P(ImageInvalidChannelTest, SetChannelThrowsAndChangesNothing) {
    Image image = randomPicture(64, 48, 3);
    image.setROI(cv::Rect(1, 2, 10, 5));
    const Image before(image);
    // Matches the region of 10 x 5 and has one channel, so the channel number is the only thing
    // wrong with the call.
    Image work = randomPicture(10, 5, 1);
    expectFailure([&] { image.setChannel(GetParam(), work); },
                  outOfRange("Image::setChannel - Invalid channel"));
    EXPECT_EQ(maxDifference(image.get(), before.get()), 0.0);
    EXPECT_EQ(image.getROI(), cv::Rect(1, 2, 10, 5));
}

// 0 means all channels for the channel of interest but names no single channel here, and 5 is
// above the four channels a picture can have. A number within 1 to 4 that the picture lacks fails
// in another way, shown by GetChannelOfAChannelThePictureLacksIsALibraryError.
INSTANTIATE_TEST_SUITE_P(Channels, ImageInvalidChannelTest, testing::Values(0u, 5u));

TEST(ImageTest, GetChannelIntoALargerWorkImageReusesItsBuffer) {
    Image image = randomPicture(64, 48, 3);
    image.setROI(cv::Rect(3, 4, 20, 10));
    // Larger than the region, so reserve can keep this buffer and only narrow its region to 20 x
    // 10. Results must therefore be read through view(), since get() still gives all 64 x 48
    // pixels.
    Image work(64, 48, 1, 0);
    const uchar* pixels = work.get().data;
    image.getChannel(2, work);
    EXPECT_EQ(work.get().data, pixels);
    EXPECT_EQ(work.getROI(), cv::Rect(0, 0, 20, 10));
    EXPECT_EQ(maxDifference(work.view(), channelOf(image.view(), 1)), 0.0);
}

TEST(ImageTest, GetChannelOfAChannelThePictureLacksIsALibraryError) {
    Image gray = randomPicture(8, 8, 1);
    Image work;
    // Channel 3 passes the range check, so the failure comes from OpenCV. cv::Exception derives
    // from std::exception and not from std::runtime_error, so this passes only if the error
    // reaches the caller as a std::runtime_error.
    EXPECT_THROW(gray.getChannel(3, work), std::runtime_error);
}

TEST(ImageTest, GetChannelOfAnotherDepthIsALibraryErrorNotASilentNoOp) {
    // The work image is always 8-bit; a 16-bit picture cannot be split into it.
    Image deep = randomPicture(8, 8, 3, 2);
    Image work(8, 8, 1, 0);
    work.get().setTo(cv::Scalar(7));
    EXPECT_THROW(deep.getChannel(1, work), std::runtime_error);
}

TEST(ImageTest, SetChannelWithMismatchedRegionIsALibraryErrorAndKeepsTheRegion) {
    Image image = randomPicture(64, 48, 3);
    image.setROI(cv::Rect(1, 2, 10, 5));
    const Image before(image);
    // One column wider than the region of 10 x 5. The second attempt below has the right size but
    // three channels, so each call breaks one condition only.
    const Image wrongSize = randomPicture(11, 5, 1);
    EXPECT_THROW(image.setChannel(1, wrongSize), std::runtime_error);
    const Image threeChannels = randomPicture(10, 5, 3);
    EXPECT_THROW(image.setChannel(1, threeChannels), std::runtime_error);
    EXPECT_EQ(image.getROI(), cv::Rect(1, 2, 10, 5));
    EXPECT_EQ(maxDifference(image.get(), before.get()), 0.0);
}

// Channel names

struct NameOfIndex {
    int channels; // 0: an image without data
    unsigned index;
    std::string name;
    std::optional<Failure> failure;
};

std::ostream& operator<<(std::ostream& out, const NameOfIndex& c) {
    return out << "index " << c.index << " of " << c.channels << " channels";
}

// 0 selects a default image because the constructor taking a size refuses 0 channels, so Image(4,
// 4, 0, 0) would throw before the test began.
Image imageWithChannels(int channels) {
    return channels ? Image(4, 4, channels, 0) : Image();
}

class ImageChannelNameTest : public testing::TestWithParam<NameOfIndex> {};

TEST_P(ImageChannelNameTest, GetChannelByIndex) {
    const NameOfIndex c = GetParam();
    const Image image = imageWithChannels(c.channels);
    if (c.failure)
        expectFailure([&] { image.GetChannel(c.index); }, *c.failure);
    else
        EXPECT_EQ(image.GetChannel(c.index), c.name);
}

const Failure invalidIndex = outOfRange("Image::GetChannel - Invalid channel");
const Failure noSequence = runtimeError("Image::GetChannel failed");

// Index 0 asks for the whole sequence and higher ones for a single letter, so 2 of BGR is G. A
// picture of one channel answers GRAY for each index from 0 to 4. The index is checked before the
// sequence is looked up: 5 on two channels reports an invalid channel, while 0 or 1 on two
// channels reports that no sequence exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageChannelNameTest,
    testing::Values(NameOfIndex{1, 0, "GRAY", {}}, NameOfIndex{1, 1, "GRAY", {}},
                    NameOfIndex{1, 4, "GRAY", {}}, NameOfIndex{1, 5, "", invalidIndex},
                    NameOfIndex{3, 0, "BGR", {}}, NameOfIndex{3, 1, "B", {}},
                    NameOfIndex{3, 2, "G", {}}, NameOfIndex{3, 3, "R", {}},
                    NameOfIndex{3, 4, "", {}}, NameOfIndex{3, 5, "", invalidIndex},
                    NameOfIndex{4, 0, "BGRA", {}}, NameOfIndex{4, 4, "A", {}},
                    NameOfIndex{2, 0, "", noSequence}, NameOfIndex{2, 1, "", noSequence},
                    NameOfIndex{2, 5, "", invalidIndex}, NameOfIndex{0, 0, "", noSequence}));

// The reverse lookup. The channel of interest is part of the input because the name GRAY is
// answered with it, whereas the full name BGR gives 0 even while channel 2 is selected.
struct IndexOfName {
    int channels; // 0: an image without data
    int coi;
    std::string name;
    int index;
    std::optional<Failure> failure;
};

std::ostream& operator<<(std::ostream& out, const IndexOfName& c) {
    return out << "name [" << c.name << "] of " << c.channels << " channels COI " << c.coi;
}

class ImageChannelIndexTest : public testing::TestWithParam<IndexOfName> {};

TEST_P(ImageChannelIndexTest, GetChannelByName) {
    const IndexOfName c = GetParam();
    Image image = imageWithChannels(c.channels);
    // Also runs for an image without data, whose rows use 0; setting that value must not throw
    // there, or the expected failure would never be reached.
    image.setCOI(c.coi);
    if (c.failure)
        expectFailure([&] { image.GetChannel(c.name); }, *c.failure);
    else
        EXPECT_EQ(image.GetChannel(c.name), c.index);
}

const Failure invalidName = runtimeError("Image::GetChannel - invalid channel name");

// For one channel GRAY returns the current channel of interest: 0 gives 0 and 1 gives 1. Names are
// case-sensitive and partial sequences do not match. Comparing four characters explains why BGRX
// fails on three channels, as its fourth character counts, while GRAYISH succeeds on one because
// its first four letters are GRAY.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageChannelIndexTest,
    testing::Values(IndexOfName{3, 0, "B", 1, {}}, IndexOfName{3, 0, "G", 2, {}},
                    IndexOfName{3, 0, "R", 3, {}}, IndexOfName{3, 2, "BGR", 0, {}},
                    IndexOfName{3, 0, "X", 0, invalidName}, IndexOfName{3, 0, "A", 0, invalidName},
                    IndexOfName{3, 0, "", 0, invalidName}, IndexOfName{3, 0, "bgr", 0, invalidName},
                    IndexOfName{3, 0, "BG", 0, invalidName},
                    IndexOfName{3, 0, "BGRX", 0, invalidName}, IndexOfName{4, 0, "A", 4, {}},
                    IndexOfName{4, 3, "BGRA", 0, {}},
                    // Only the first four characters are compared with the sequence.
                    IndexOfName{4, 0, "BGRAX", 0, {}}, IndexOfName{1, 0, "GRAY", 0, {}},
                    IndexOfName{1, 1, "GRAY", 1, {}}, IndexOfName{1, 1, "GRAYISH", 1, {}},
                    IndexOfName{1, 0, "G", 0, invalidName},
                    IndexOfName{1, 0, "GRA", 0, invalidName}, IndexOfName{2, 0, "B", 0, noSequence},
                    IndexOfName{0, 0, "GRAY", 0, noSequence}));

// reserve

struct ReserveCase {
    Layout from;
    int fromWidth, fromHeight, fromCOI;
    int width, height;
    Layout to;
    bool keepsBuffer;
    int coi;
};

std::ostream& operator<<(std::ostream& out, const ReserveCase& c) {
    return out << c.fromWidth << "x" << c.fromHeight << " " << c.from << " COI " << c.fromCOI
               << " to " << c.width << "x" << c.height << " " << c.to;
}

class ImageReserveTest : public testing::TestWithParam<ReserveCase> {};

TEST_P(ImageReserveTest, GrowsOnlyAndSetsTheRegion) {
    const ReserveCase c = GetParam();
    Image work(c.fromWidth, c.fromHeight, c.from.channels, c.from.depthCode);
    work.setCOI(c.fromCOI);
    const uchar* pixels = work.get().data;
    work.reserve(c.width, c.height, c.to.channels, c.to.depthCode);
    EXPECT_EQ(work.get().data == pixels, c.keepsBuffer);
    // A reused buffer keeps its own size and only the region shrinks: a 640 x 480 picture asked
    // for 320 x 240 still reports a width of 640, with the region 0, 0, 320, 240. Code using a
    // reserved image must go by the region, not by getWidth.
    if (c.keepsBuffer) {
        EXPECT_EQ(work.getWidth(), static_cast<unsigned>(c.fromWidth));
        EXPECT_EQ(work.getHeight(), static_cast<unsigned>(c.fromHeight));
    } else {
        EXPECT_EQ(work.getWidth(), static_cast<unsigned>(c.width));
        EXPECT_EQ(work.getHeight(), static_cast<unsigned>(c.height));
    }
    EXPECT_EQ(work.getNChannels(), c.to.channels);
    EXPECT_EQ(work.get().depth(), c.to.depthCode);
    EXPECT_EQ(work.getROI(), cv::Rect(0, 0, c.width, c.height));
    EXPECT_EQ(work.getCOI(), c.coi);
}

// Each side is compared on its own, not the area: 641 x 10 needs far fewer pixels than 640 x 480
// but is one column too wide, so the buffer is replaced. A change of channel count or depth
// replaces it even when the new size is smaller.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageReserveTest,
    testing::Values(
        // Smaller and equal requests reuse the buffer through the region.
        ReserveCase{{1, 0}, 640, 480, 0, 320, 240, {1, 0}, true, 0},
        ReserveCase{{1, 0}, 640, 480, 1, 640, 480, {1, 0}, true, 1},
        ReserveCase{{3, 0}, 640, 480, 2, 1, 1, {3, 0}, true, 2},
        // Larger in either direction, or another layout, replaces it.
        ReserveCase{{1, 0}, 640, 480, 0, 800, 600, {1, 0}, false, 0},
        ReserveCase{{1, 0}, 640, 480, 0, 641, 10, {1, 0}, false, 0},
        ReserveCase{{1, 0}, 640, 480, 0, 10, 481, {1, 0}, false, 0},
        ReserveCase{{1, 0}, 640, 480, 0, 320, 240, {3, 0}, false, 0},
        ReserveCase{{1, 0}, 640, 480, 0, 320, 240, {1, 5}, false, 0},
        // The replacement keeps the channel of interest, or 0 when it has fewer channels.
        ReserveCase{{3, 0}, 640, 480, 2, 800, 600, {3, 0}, false, 2},
        ReserveCase{{3, 0}, 640, 480, 3, 320, 240, {4, 0}, false, 3},
        ReserveCase{{3, 0}, 640, 480, 1, 320, 240, {1, 0}, false, 1},
        ReserveCase{{3, 0}, 640, 480, 2, 320, 240, {1, 0}, false, 0}));

TEST(ImageTest, ReserveOnAnEmptyImageCreatesExactlyThatSize) {
    Image work;
    work.reserve(30, 20, 3, 2);
    ASSERT_TRUE(work.hasData());
    EXPECT_EQ(work.getWidth(), 30u);
    EXPECT_EQ(work.getHeight(), 20u);
    EXPECT_EQ(work.getNChannels(), 3);
    EXPECT_EQ(work.get().depth(), CV_16U);
    EXPECT_EQ(work.getROI(), cv::Rect(0, 0, 30, 20));
    EXPECT_EQ(work.getCOI(), 0);
}

TEST(ImageTest, ReserveOfZeroSize) {
    Image empty;
    // There is no buffer to reuse, so a new picture of 0 x 0 would have to be created, which the
    // constructor refuses. The larger work image below needs no new picture, and setROI accepts an
    // empty region.
    expectFailure([&] { empty.reserve(0, 0, 1, 0); }, runtimeError("Image - C'tor failed"));
    EXPECT_FALSE(empty.hasData());
    // A work image that is already larger only gets an empty region.
    Image work(64, 48, 1, 0);
    const uchar* pixels = work.get().data;
    work.reserve(0, 0, 1, 0);
    EXPECT_EQ(work.get().data, pixels);
    EXPECT_EQ(work.getROI(), cv::Rect(0, 0, 0, 0));
    EXPECT_TRUE(work.view().empty());
}

TEST(ImageTest, ReserveRefusesNegativeSizesAndBadLayoutsKeepingTheOldImage) {
    Image work(64, 48, 1, 0);
    work.setROI(cv::Rect(1, 2, 3, 4));
    const uchar* pixels = work.get().data;
    // A width of -1 is not larger than the present 64, so the buffer counts as big enough and it
    // is setROI that refuses. Depth 7 and five channels differ from the present layout, so those
    // calls fail while creating a replacement. On the empty image at the end, the same -1 reaches
    // the constructor instead, hence the other text.
    expectFailure([&] { work.reserve(-1, 10, 1, 0); },
                  outOfRange("Image::setROI - Invalid region"));
    expectFailure([&] { work.reserve(10, 10, 1, 7); },
                  runtimeError("Image - Depth isn't supported"));
    expectFailure([&] { work.reserve(10, 10, 5, 0); }, runtimeError("Image - C'tor failed"));
    // Checked after all three refusals: a replacement has to be created successfully before the
    // old picture is given up.
    EXPECT_EQ(work.get().data, pixels);
    EXPECT_EQ(work.getROI(), cv::Rect(1, 2, 3, 4));
    Image empty;
    expectFailure([&] { empty.reserve(-1, 10, 1, 0); }, runtimeError("Image - C'tor failed"));
}

// Guards

TEST(ImageTest, RoiKeeperPutsTheRegionOnTheFrameSwappedIn) {
    Image view = randomPicture(640, 480, 3);
    view.setROI(cv::Rect(100, 80, 200, 150));
    // Has the same pixels as view because the seed is the same, so only the buffer address shows
    // that the swap took place.
    Image frame = randomPicture(640, 480, 3);
    const uchar* framePixels = frame.get().data;
    {
        // The keeper is tied to the variable view, not to the pixels it held. The swap gives view
        // the full region of the new frame, and leaving this scope puts the kept region on
        // whatever picture view then holds.
        Image::RoiKeeper keeper(view);
        EXPECT_EQ(keeper.getRect(), cv::Rect(100, 80, 200, 150));
        view.swap(frame);
        EXPECT_EQ(view.getROI(), cv::Rect(0, 0, 640, 480));
    }
    EXPECT_EQ(view.get().data, framePixels);
    EXPECT_EQ(view.getROI(), cv::Rect(100, 80, 200, 150));
}

TEST(ImageTest, RoiKeeperRestoresWhenLeftByAnException) {
    Image image(64, 48, 1, 0);
    image.setROI(cv::Rect(1, 2, 3, 4));
    try {
        Image::RoiKeeper keeper(image);
        image.setROI(cv::Rect(10, 10, 5, 5));
        // The region spans columns -5 to -4, outside the picture, so this call throws after the
        // one before it has already changed the region. Unwinding destroys the keeper before the
        // handler runs, and that restores the first region.
        image.setROI(cv::Rect(-5, 0, 1, 1));
    } catch (const std::out_of_range&) {
    }
    EXPECT_EQ(image.getROI(), cv::Rect(1, 2, 3, 4));
}

// The region held when the keeper is made, the size of the picture swapped in, and the region
// expected once the keeper is gone.
struct KeptRegion {
    cv::Rect kept;
    cv::Size newPicture;
    cv::Rect restored;
};

std::ostream& operator<<(std::ostream& out, const KeptRegion& c) {
    return out << c.kept.x << " " << c.kept.y << " " << c.kept.width << " " << c.kept.height
               << " on " << c.newPicture.width << "x" << c.newPicture.height;
}

class ImageRoiKeeperFitTest : public testing::TestWithParam<KeptRegion> {};

TEST_P(ImageRoiKeeperFitTest, FitsTheRegionToAPictureOfAnotherSize) {
    const KeptRegion c = GetParam();
    Image image(640, 480, 1, 0);
    image.setROI(c.kept);
    Image other(c.newPicture.width, c.newPicture.height, 1, 0);
    {
        Image::RoiKeeper keeper(image);
        image.swap(other);
    }
    EXPECT_EQ(image.getROI(), c.restored);
}

// The kept region is clipped as setROI does it: on 250 x 200, the region 100, 80, 200, 150 keeps
// 250 - 100 = 150 columns and 200 - 80 = 120 rows. An empty region is restored as it is. A region
// with no overlap, which setROI would refuse, falls back to the whole picture.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageRoiKeeperFitTest,
    testing::Values(KeptRegion{{100, 80, 200, 150}, {800, 600}, {100, 80, 200, 150}},
                    KeptRegion{{100, 80, 200, 150}, {250, 200}, {100, 80, 150, 120}},
                    // Wholly outside the new picture: its whole region.
                    KeptRegion{{400, 300, 100, 100}, {320, 240}, {0, 0, 320, 240}},
                    KeptRegion{{5, 5, 0, 0}, {320, 240}, {5, 5, 0, 0}}));

// Having had no picture is not the same as having had an empty region: the table above restores 5,
// 5, 0, 0, but here the empty region of view must not replace the one that came with the frame.
TEST(ImageTest, RoiKeeperOnAnImageWithoutDataLeavesTheNewRegion) {
    Image view;
    Image frame(64, 48, 3, 0);
    frame.setROI(cv::Rect(2, 2, 10, 10));
    {
        Image::RoiKeeper keeper(view);
        view.swap(frame);
    }
    EXPECT_EQ(view.getROI(), cv::Rect(2, 2, 10, 10));
}

TEST(ImageTest, CoiKeeperRestoresTheChannelOfInterest) {
    Image image(8, 8, 3, 0);
    image.setCOI(2);
    {
        Image::CoiKeeper keeper(image);
        EXPECT_EQ(keeper.getCOI(), 2);
        image.setCOI(0);
    }
    EXPECT_EQ(image.getCOI(), 2);

    // Starts with channel of interest 0, so the 2 found after the swap can only come from the
    // keeper.
    Image fourChannels(8, 8, 4, 0);
    {
        Image::CoiKeeper keeper(image);
        image.swap(fourChannels);
    }
    EXPECT_EQ(image.getNChannels(), 4);
    EXPECT_EQ(image.getCOI(), 2);

    // A channel the picture swapped in does not have becomes 0.
    image.setCOI(4);
    Image gray(8, 8, 1, 0);
    {
        Image::CoiKeeper keeper(image);
        image.swap(gray);
    }
    EXPECT_EQ(image.getCOI(), 0);
}

// Loading

TEST(ImageTest, LoadsAPictureInColour) {
    const Image colour(aero, 3);
    ASSERT_TRUE(colour.hasData());
    EXPECT_EQ(colour.getWidth(), 640u);
    EXPECT_EQ(colour.getHeight(), 480u);
    EXPECT_EQ(colour.getNChannels(), 3);
    EXPECT_EQ(colour.get().depth(), CV_8U);
    EXPECT_EQ(colour.getROI(), cv::Rect(0, 0, 640, 480));
    EXPECT_EQ(colour.GetChannel(0u), "BGR");
    // A photograph, not a uniform or grey picture.
    EXPECT_GT(maxDifference(channelOf(colour.get(), 0), channelOf(colour.get(), 2)), 50.0);
}

TEST(ImageTest, LoadsAPictureAsOneGreyChannel) {
    const Image colour(aero, 3);
    const Image grey(aero, 1);
    ASSERT_TRUE(grey.hasData());
    EXPECT_EQ(grey.getWidth(), 640u);
    EXPECT_EQ(grey.getHeight(), 480u);
    EXPECT_EQ(grey.getNChannels(), 1);
    EXPECT_EQ(grey.GetChannel(0u), "GRAY");
    // The decoder's own grey conversion differs from the colour conversion by a few levels.
    cv::Mat converted;
    cv::cvtColor(colour.get(), converted, cv::COLOR_BGR2GRAY);
    EXPECT_LE(maxDifference(grey.get(), converted), 8.0);
    // The sum of all differences divided by the pixel count: for 640 x 480 = 307200 pixels it must
    // stay below 30720. Single pixels may be up to 8 levels off, but on average the two
    // conversions have to agree almost exactly.
    EXPECT_LT(cv::norm(grey.get(), converted, cv::NORM_L1) / converted.total(), 0.1);
}

TEST(ImageTest, LoadsAPictureAsStored) {
    const Image colour(aero, 3);
    // -1 keeps the channel count and depth of the file. This one holds three channels of 8 bits,
    // so the result must equal the colour load pixel by pixel.
    const Image stored(aero, -1);
    ASSERT_TRUE(stored.hasData());
    EXPECT_EQ(stored.getNChannels(), 3);
    EXPECT_EQ(maxDifference(stored.get(), colour.get()), 0.0);
}

class ImageLoadChannelsTest : public testing::TestWithParam<int> {};

TEST_P(ImageLoadChannelsTest, OtherChannelCountsAreNotSupported) {
    const int channels = GetParam();
    expectFailure([&] { const Image image(aero, channels); },
                  domainError("Image - Number of channels not supported"));
    // Checked before the file is looked at.
    expectFailure([&] { const Image image(std::string("/nonexistent/picture.png"), channels); },
                  domainError("Image - Number of channels not supported"));
}

INSTANTIATE_TEST_SUITE_P(Counts, ImageLoadChannelsTest, testing::Values(2, 0, 4, -2));

class ImageLoadFailureTest : public testing::TestWithParam<int> {};

// A missing file and one that cannot be decoded give the same general text, unlike a directory or
// FIFO, which is reported with its path.
TEST_P(ImageLoadFailureTest, MissingOrUnreadableFileFails) {
    const int channels = GetParam();
    for (const char* name : {"/missing.jpg", "/README.md"})
        expectFailure([&] { const Image image(std::string(ODREL_TEST_DATA) + name, channels); },
                      runtimeError("Image - C'tor failed"));
}

INSTANTIATE_TEST_SUITE_P(Counts, ImageLoadFailureTest, testing::Values(1, 3, -1));

// Only a regular file is read: a FIFO named as a picture would block the program for good.
TEST(ImageLoadFileTest, ADirectoryOrAFifoIsNoPicture) {
    TempDirectory directory{"odrel-image"};
    // Asserted because the check below needs the FIFO to exist: a missing path would fail with the
    // general text instead.
    ASSERT_EQ(::mkfifo(directory.path("f.jpg").c_str(), 0600), 0);
    for (const std::string& name : {directory.path("f.jpg"), directory.path("")})
        expectFailure([&] { const Image image(name, -1); },
                      runtimeError("Image - Not a regular file: \"" + name + "\""));
}

// A PNG header stating its size, with nothing after it.
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    // The explicit length of 16 is needed because the text contains zero bytes, at which a plain
    // string constructor would stop.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Writes each side as four bytes, highest first, as PNG stores numbers: 30000 is 0x7530 and
    // becomes 00 00 75 30.
    for (std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
    bytes += std::string("\x08\x02\0\0\0", 5);
    return bytes;
}

// A 2.6 MB file can state a picture of 30000 x 30000 pixels: refused before it is decoded.
TEST(ImageLoadFileTest, APictureLargerThanTheLimitIsRefusedFromItsHeader) {
    TempDirectory directory{"odrel-image"};
    // 30000 * 30000 is 900 million, and 2^27 * 1 is 134217728, twice the limit of 67108864. The
    // second case has a height of 1, so a check on the shorter side or on both sides separately
    // would miss it.
    directory.write("huge.png", pngHeader(30000, 30000));
    directory.write("wide.png", pngHeader(1u << 27, 1));
    // Sides whose product is beyond any integer: the size must not wrap to a small one.
    directory.write("largest.png", pngHeader(0xFFFFFFFF, 0xFFFFFFFF));
    // Twenty nines do not fit 64 bits, so here the sides themselves can overflow while the digits
    // are read, before they are multiplied.
    directory.write("largest.pgm", "P5 99999999999999999999 99999999999999999999\n255\n");
    for (const char* name : {"huge.png", "wide.png", "largest.png", "largest.pgm"})
        expectFailure([&] { const Image image(directory.path(name), -1); },
                      runtimeError("Image - The picture is larger than 67108864 pixels"));
    // The limit itself is allowed: only the decoding of the header-only file fails.
    directory.write("limit.png", pngHeader(1u << 13, 1u << 13));
    expectFailure([&] { const Image image(directory.path("limit.png"), -1); },
                  runtimeError("Image - C'tor failed"));
}

// The header is read as the decoder reads it, so that the size checked is the size decoded: the
// character after a number belongs to it ("3#" is 3, the "3" after it the height), and a comment
// ends at a carriage return too.
TEST(ImageLoadFileTest, ANetpbmHeaderStatesTheSizeTheDecoderDecodes) {
    TempDirectory directory{"odrel-image"};
    // More than the 9 bytes a 3 x 3 picture needs, so the decoder does not fail for lack of
    // pixels.
    const std::string pixels(64, '\x01');
    // Taking "#3" in the first header as a comment would give width 3, height 1 and maximum 255,
    // so 3 x 1 instead of 3 x 3. In the second, a reader that ends comments only at a newline
    // would swallow "3 3 255" and find no size at all.
    for (const std::string header : {"P5\n3#3\n1\n255\n", "P5 #c\r3 3 255\n"}) {
        directory.write("p.pgm", header + pixels);
        long long width = 0;
        long long height = 0;
        ASSERT_TRUE(PictureHeader::size(directory.read("p.pgm"), width, height)) << header;
        EXPECT_EQ(width, 3) << header;
        EXPECT_EQ(height, 3) << header;
        const Image picture(directory.path("p.pgm"), -1);
        EXPECT_EQ(picture.getWidth(), 3u) << header;
        EXPECT_EQ(picture.getHeight(), 3u) << header;
    }
}

// Every format the file chooser offers states its size where PictureHeader reads it.
TEST(ImageLoadFileTest, TheHeaderOfEveryOfferedFormatGivesItsSize) {
    TempDirectory directory{"odrel-image"};
    // 37 rows by 53 columns, so width 53 and height 37. Unequal sides reveal a header reader that
    // takes them in the wrong order.
    const cv::Mat colour(37, 53, CV_8UC3, cv::Scalar(10, 200, 30));
    const cv::Mat grey(37, 53, CV_8UC1, cv::Scalar(200));
    for (const std::string type :
         {"png", "jpg", "bmp", "tif", "ppm", "pgm", "pbm", "ras", "webp"}) {
        const std::string name = directory.path("p." + type);
        // The pgm and pbm formats hold a single channel, so they are written from the grey
        // picture.
        ASSERT_TRUE(cv::imwrite(name, type == "pgm" || type == "pbm" ? grey : colour)) << type;
        long long width = 0;
        long long height = 0;
        EXPECT_TRUE(PictureHeader::size(directory.read("p." + type), width, height)) << type;
        EXPECT_EQ(width, 53) << type;
        EXPECT_EQ(height, 37) << type;
        EXPECT_EQ(Image(name, -1).getWidth(), 53u) << type;
    }
}

// name is both the file extension, which selects the encoder, and the suffix of the test name.
// lowest and highest are the extremes of the ramp written to the file, and must fit type without
// rounding for the exact comparison of the range.
struct DepthCase {
    const char* name;
    int type;
    double lowest;
    double highest;
};

class ImageDepthTest : public testing::TestWithParam<DepthCase> {};

// 16-bit and floating-point pictures reach the chain as 8 bits, spread by their own range.
TEST_P(ImageDepthTest, APictureOfAnotherDepthIsConvertedByItsRange) {
    const DepthCase& c = GetParam();
    const double span = c.highest - c.lowest;
    cv::Mat ramp(2, 3, CV_64F);
    // Six evenly spaced values in reading order: i / 3 is the row and i % 3 the column. For 100 to
    // 4100 they are 100, 900, 1700, 2500, 3300 and 4100, so the extremes lie in the first and last
    // pixel.
    for (int i = 0; i < 6; ++i)
        ramp.at<double>(i / 3, i % 3) = c.lowest + span * i / 5;
    cv::Mat values;
    ramp.convertTo(values, c.type);
    TempDirectory directory{"odrel-image"};
    const std::string name = directory.path(std::string("p.") + c.name);
    ASSERT_TRUE(cv::imwrite(name, values));
    Image image(name, -1);
    ASSERT_EQ(image.get().depth(), CV_MAT_DEPTH(c.type));
    // Neither table row has -1 as an extreme, so a range that toEightBits failed to report would
    // show.
    double lowest = -1;
    double highest = -1;
    ASSERT_TRUE(image.toEightBits(lowest, highest));
    EXPECT_DOUBLE_EQ(lowest, c.lowest);
    EXPECT_DOUBLE_EQ(highest, c.highest);
    ASSERT_EQ(image.get().type(), CV_8UC1);
    EXPECT_EQ(image.get().at<unsigned char>(0, 0), 0);
    EXPECT_EQ(image.get().at<unsigned char>(1, 2), 255);
    // The pixel at row 1, column 0 is i = 3, three fifths of the way through the range: 255 * 3 /
    // 5 = 153. One level of tolerance leaves room for rounding, while the extremes above must map
    // to exactly 0 and 255.
    EXPECT_NEAR(image.get().at<unsigned char>(1, 0), 153, 1);
    EXPECT_FALSE(image.toEightBits(lowest, highest)) << "8 bits stay as they are";
}

// The last argument names each case after its format, so a failure reads png or tif instead of an
// index. Test names may hold only letters, digits and underscores, so an extension given here must
// not contain a dot.
INSTANTIATE_TEST_SUITE_P(Depths, ImageDepthTest,
                         testing::Values(DepthCase{"png", CV_16UC1, 100, 4100},
                                         DepthCase{"tif", CV_32FC1, -0.5, 2.0}),
                         [](const testing::TestParamInfo<DepthCase>& info) {
                             return std::string(info.param.name);
                         });
