/*
 * Holds the filters to what direct OpenCV calls give: each FilterCase pairs a factory for a filter
 * with the same work done by the library, and the parameterised tests run both on one synthetic
 * frame and require zero difference. Filters work in place, so the expected picture or a clone is
 * taken before apply runs. Further tests cover regions and channels of interest, frames without
 * pixels and a failing library call. The last tests check names, codes, defaults, cloning and the
 * archive form, which stores threshold types and aperture sizes by display name.
 */
#include "imaging/Image.h"
#include "process/filters/Canny.h"
#include "process/filters/Denoise.h"
#include "process/filters/Dilate.h"
#include "process/filters/DoNothing.h"
#include "process/filters/Erode.h"
#include "process/filters/Threshold.h"

#include "ArchiveTesting.h"
#include "PictureTesting.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using archive_testing::Kind;
using picture_testing::channelOf;
using picture_testing::maxDifference;
using picture_testing::syntheticFrame;

// Runs a one-channel library operation on every channel of a copy of the picture.
cv::Mat perChannel(const cv::Mat& picture, const std::function<void(cv::Mat&)>& operation) {
    cv::Mat result = picture.clone();
    for (int index = 0; index < picture.channels(); ++index) {
        cv::Mat single = channelOf(picture, index);
        // The operation may change single in place or assign another matrix to it, as the Canny
        // case does. The result must keep the size and depth of the picture, or insertChannel
        // refuses it.
        operation(single);
        cv::insertChannel(single, result, index);
    }
    return result;
}

// The expected low-pass: each channel is halved and doubled again over the largest part of even
// width and height. A 33 x 17 picture is worked on as 32 x 16, with a half picture of 16 x 8, and
// its column 32 and row 16 stay as they were.
cv::Mat lowPass(const cv::Mat& picture) {
    cv::Mat result = picture.clone();
    const cv::Rect even(0, 0, picture.cols / 2 * 2, picture.rows / 2 * 2);
    cv::Mat region = result(even);
    region = perChannel(picture(even), [](cv::Mat& single) {
        cv::Mat half;
        cv::pyrDown(single, half);
        cv::pyrUp(half, single, single.size());
    });
    // The assignment to region only made it refer to the new pixels and wrote nothing into result,
    // so they must be copied back here.
    region.copyTo(result(even));
    return result;
}

// One filter and the same work done by calling the library directly on the whole picture.
struct FilterCase {
    std::string label;
    // A factory and not a filter, since gtest copies its parameters and a unique_ptr cannot be
    // copied. Each call gives a new filter.
    std::function<std::unique_ptr<Filter>()> make;
    // Takes the unfiltered picture and returns a new one, leaving its argument as it was.
    std::function<cv::Mat(const cv::Mat&)> expected;
};

// gtest prints the parameters of a failed test with this operator, so the message shows the label.
std::ostream& operator<<(std::ostream& out, const FilterCase& filterCase) {
    return out << filterCase.label;
}

std::vector<FilterCase> filterCases() {
    std::vector<FilterCase> cases;
    cases.push_back({"NoFilter", [] { return std::make_unique<DoNothing>(); },
                     [](const cv::Mat& picture) { return picture.clone(); }});
    // The codes 0 to 4 run from THRESH_BINARY to THRESH_TOZERO_INV. With the threshold 100, a
    // pixel of 120 becomes 255, 0, 100, 120 and 0 in turn. The lambdas capture type by value
    // because they outlive the loop.
    for (int type = 0; type <= 4; ++type)
        cases.push_back({"Threshold" + std::to_string(type),
                         [type] { return std::make_unique<Threshold>(100.0, type); },
                         [type](const cv::Mat& picture) {
                             cv::Mat result;
                             cv::threshold(picture, result, 100.0, 255.0, type);
                             return result;
                         }});
    for (int aperture : {3, 5, 7})
        cases.push_back({"Canny" + std::to_string(aperture),
                         [aperture] { return std::make_unique<Canny>(20.0, 60.0, aperture); },
                         [aperture](const cv::Mat& picture) {
                             // cv::Canny gives a single edge map of one channel, so a picture of
                             // several channels needs one call for each of them.
                             return perChannel(picture, [aperture](cv::Mat& single) {
                                 cv::Mat edges;
                                 cv::Canny(single, edges, 20.0, 60.0, aperture);
                                 single = edges;
                             });
                         }});
    cases.push_back({"Erode2", [] { return std::make_unique<Erode>(2); },
                     [](const cv::Mat& picture) {
                         cv::Mat result;
                         // The empty kernel stands for a 3 x 3 square and the point (-1, -1) for
                         // its centre. Two rounds take the minimum over 5 x 5 pixels.
                         cv::erode(picture, result, cv::Mat(), cv::Point(-1, -1), 2);
                         return result;
                     }});
    cases.push_back({"Dilate3", [] { return std::make_unique<Dilate>(3); },
                     [](const cv::Mat& picture) {
                         cv::Mat result;
                         // Three rounds of the 3 x 3 square take the maximum over 7 x 7 pixels.
                         cv::dilate(picture, result, cv::Mat(), cv::Point(-1, -1), 3);
                         return result;
                     }});
    cases.push_back({"LowPass", [] { return std::make_unique<Denoise>(); }, lowPass});
    return cases;
}

struct FrameShape {
    int width;
    int height;
    int channels;
};

std::ostream& operator<<(std::ostream& out, const FrameShape& shape) {
    return out << shape.width << "x" << shape.height << "x" << shape.channels;
}

// Combines the 12 filter cases with three frame shapes, which makes 36 tests. The 33 x 17 shape
// brings in odd sizes, where the low-pass leaves a column and a row alone.
class FilterMatchesLibrary : public testing::TestWithParam<std::tuple<FilterCase, FrameShape>> {};

} // namespace

TEST_P(FilterMatchesLibrary, ResultEqualsTheLibraryCallMadeDirectly) {
    const auto& [filterCase, shape] = GetParam();
    Image image = syntheticFrame(shape.width, shape.height, shape.channels);
    // Must come before apply, which overwrites the pixels this is computed from.
    const cv::Mat expected = filterCase.expected(image.get());
    const auto filter = filterCase.make();
    Image& result = filter->apply(image);
    // apply returns a reference to the image it was given, not to a copy.
    EXPECT_EQ(&result, &image);
    EXPECT_EQ(maxDifference(image.get(), expected), 0.0);
    EXPECT_EQ(image.getROI(), cv::Rect(0, 0, shape.width, shape.height));
    EXPECT_EQ(image.getCOI(), 0);
}

INSTANTIATE_TEST_SUITE_P(FilterTest, FilterMatchesLibrary,
                         testing::Combine(testing::ValuesIn(filterCases()),
                                          testing::Values(FrameShape{16, 12, 1},
                                                          FrameShape{33, 17, 3},
                                                          FrameShape{64, 48, 4})));

namespace {

class ChannelOfInterest : public testing::TestWithParam<FilterCase> {};

} // namespace

// The channel of interest counts from 1 and channelOf from 0, so setCOI(2) selects the channel
// that is read here with index 1. Channels 0 and 2 must come out unchanged.
TEST_P(ChannelOfInterest, OnlyThatChannelIsFiltered) {
    const FilterCase& filterCase = GetParam();
    Image image = syntheticFrame(40, 30, 3);
    const cv::Mat before = image.get().clone();
    image.setCOI(2);
    filterCase.make()->apply(image);
    EXPECT_EQ(image.getCOI(), 2);
    EXPECT_EQ(image.getROI(), cv::Rect(0, 0, 40, 30));
    EXPECT_EQ(maxDifference(channelOf(image.get(), 0), channelOf(before, 0)), 0.0);
    EXPECT_EQ(maxDifference(channelOf(image.get(), 2), channelOf(before, 2)), 0.0);
    const cv::Mat expected = filterCase.expected(channelOf(before, 1));
    EXPECT_EQ(maxDifference(channelOf(image.get(), 1), expected), 0.0);
    // Guards against a filter that does nothing, which the comparison of the other two channels
    // would not notice. NoFilter is left out because its output equals its input.
    if (filterCase.label != "NoFilter") {
        EXPECT_GT(maxDifference(channelOf(image.get(), 1), channelOf(before, 1)), 0.0);
    }
}

TEST_P(ChannelOfInterest, TheChannelIsWrittenBackIntoTheRegionItWasReadFrom) {
    const FilterCase& filterCase = GetParam();
    // A larger frame first, so that the shared work images are larger than the region.
    Image larger = syntheticFrame(64, 48, 3, 3);
    larger.setCOI(3);
    filterCase.make()->apply(larger);
    Image image = syntheticFrame(40, 30, 3);
    const cv::Mat before = image.get().clone();
    const cv::Rect region(5, 3, 24, 18);
    image.setROI(region);
    image.setCOI(3);
    filterCase.make()->apply(image);
    EXPECT_EQ(image.getROI(), region);
    EXPECT_EQ(image.getCOI(), 3);
    cv::Mat expected = before.clone();
    // expected(region) is a view, so the inserted channel lands in expected itself at the region's
    // place. The whole picture is then compared, which also covers the other two channels and the
    // pixels around the region.
    cv::insertChannel(filterCase.expected(channelOf(before(region), 2)), expected(region), 2);
    EXPECT_EQ(maxDifference(image.get(), expected), 0.0);
}

INSTANTIATE_TEST_SUITE_P(FilterTest, ChannelOfInterest, testing::ValuesIn(filterCases()));

TEST(FilterTest, CannyEdgesEachChannelOfAThreeChannelFrame) {
    // Channel 1 has a vertical step, channel 2 a horizontal one, channel 3 none.
    cv::Mat vertical(24, 32, CV_8UC1, cv::Scalar(0));
    // cv::Mat takes rows before columns, while Image takes the width first. The step lies between
    // columns 15 and 16.
    vertical(cv::Rect(16, 0, 16, 24)).setTo(200);
    cv::Mat horizontal(24, 32, CV_8UC1, cv::Scalar(0));
    horizontal(cv::Rect(0, 12, 32, 12)).setTo(200);
    const cv::Mat flat(24, 32, CV_8UC1, cv::Scalar(90));
    Image image(32, 24, 3, 0);
    cv::merge(std::vector<cv::Mat>{vertical, horizontal, flat}, image.get());
    // A step of 200 gives a 3 x 3 Sobel gradient of (1 + 2 + 1) * 200 = 800, far above the upper
    // threshold of 50.
    Canny(10.0, 50.0, 3).apply(image);
    const cv::Mat first = channelOf(image.get(), 0);
    const cv::Mat second = channelOf(image.get(), 1);
    // The edge may fall on either side of the step, so both columns are counted. At least 20 of
    // the 24 rows must show it, which leaves some room at the ends, and the next check allows no
    // edge pixel elsewhere.
    EXPECT_GE(cv::countNonZero(first(cv::Rect(15, 0, 2, 24))), 20);
    EXPECT_EQ(cv::countNonZero(first) - cv::countNonZero(first(cv::Rect(15, 0, 2, 24))), 0);
    // The same for the horizontal step between rows 11 and 12, with at least 28 of the 32 columns.
    EXPECT_GE(cv::countNonZero(second(cv::Rect(0, 11, 32, 2))), 28);
    EXPECT_EQ(cv::countNonZero(second) - cv::countNonZero(second(cv::Rect(0, 11, 32, 2))), 0);
    EXPECT_EQ(cv::countNonZero(channelOf(image.get(), 2)), 0);
}

TEST(FilterTest, LowPassOnOddSizesLeavesTheLastColumnAndRowAndKeepsTheRegion) {
    Image larger = syntheticFrame(64, 48, 3, 3);
    Denoise().apply(larger);
    Image image = syntheticFrame(41, 31, 3);
    const cv::Mat before = image.get().clone();
    // The region spans columns 3 to 27 and rows 2 to 20. Its even part is 24 x 18 and ends at
    // column 26 and row 19, so column 27 and row 20 are the ones left over.
    const cv::Rect region(3, 2, 25, 19);
    image.setROI(region);
    Denoise().apply(image);
    EXPECT_EQ(image.getROI(), region);
    // The even part of the region is low-passed, its last column and row are not, and nothing
    // outside the region changes.
    const cv::Rect even(3, 2, 24, 18);
    EXPECT_EQ(maxDifference(image.get()(even), lowPass(before(even))), 0.0);
    // Shows that the low-pass did change the pixels, so the equality above is not met by an
    // untouched frame.
    EXPECT_GT(maxDifference(image.get()(even), before(even)), 0.0);
    cv::Mat outside = cv::Mat::ones(before.size(), CV_8UC1);
    outside(even).setTo(0);
    cv::Mat changed;
    cv::absdiff(image.get(), before, changed);
    cv::cvtColor(changed, changed, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::countNonZero(changed & outside), 0);
    EXPECT_EQ(maxDifference(image.get().col(27), before.col(27)), 0.0);
    EXPECT_EQ(maxDifference(image.get().row(20), before.row(20)), 0.0);
}

TEST(FilterTest, LowPassOfARegionOnePixelWideChangesNothing) {
    Image image = syntheticFrame(20, 10, 1);
    const cv::Mat before = image.get().clone();
    // A width of 1 rounds down to the even width 1 / 2 * 2 = 0, which leaves nothing to low-pass.
    image.setROI(cv::Rect(4, 0, 1, 10));
    Denoise().apply(image);
    EXPECT_EQ(image.getROI(), cv::Rect(4, 0, 1, 10));
    EXPECT_EQ(maxDifference(image.get(), before), 0.0);
}

TEST(FilterTest, LowPassRestoresTheRegionWhenTheLibraryFails) {
    // The channel work images are 8-bit, so a 16-bit frame makes the library refuse to merge.
    Image image(21, 15, 3, 2);
    image.get().setTo(cv::Scalar(1000, 2000, 3000));
    // The odd size matters: the even part would be 18 x 12, so a region left narrowed after the
    // failure would differ from this one.
    image.setROI(cv::Rect(1, 1, 19, 13));
    // cv::Exception does not derive from std::runtime_error, so a library error has to reach the
    // caller translated.
    EXPECT_THROW(Denoise().apply(image), std::runtime_error);
    EXPECT_EQ(image.getROI(), cv::Rect(1, 1, 19, 13));
}

TEST(FilterTest, AFrameWithoutPixelsComesBackUntouched) {
    for (const FilterCase& filterCase : filterCases()) {
        Image empty;
        // With nothing to filter, apply still has to return its argument, and it must not give the
        // image any pixels.
        EXPECT_EQ(&filterCase.make()->apply(empty), &empty) << filterCase.label;
        EXPECT_FALSE(empty.hasData());
    }
}

namespace {

// A pair of a numeric setting and its display name, used for both threshold types and aperture
// sizes.
struct NamedCode {
    int code;
    std::string name;
};

class ThresholdTypes : public testing::TestWithParam<NamedCode> {};
class ApertureSizes : public testing::TestWithParam<NamedCode> {};

} // namespace

TEST_P(ThresholdTypes, NameAndCodeTranslateBothWays) {
    // The starting values here and below are not valid results, so a call that returns true
    // without writing its output fails the test.
    std::string name = "unchanged";
    ASSERT_TRUE(Threshold::typeName(GetParam().code, name));
    EXPECT_EQ(name, GetParam().name);
    int code = -1;
    ASSERT_TRUE(Threshold::typeFromName(GetParam().name, code));
    EXPECT_EQ(code, GetParam().code);
}

// These names are also what archives store for the type, so a renamed entry would make files saved
// with the old name unreadable.
INSTANTIATE_TEST_SUITE_P(FilterTest, ThresholdTypes,
                         testing::Values(NamedCode{0, "Binary"}, NamedCode{1, "Binary Inverse"},
                                         NamedCode{2, "Truncate"}, NamedCode{3, "To Zero"},
                                         NamedCode{4, "To Zero Inverse"}));

TEST_P(ApertureSizes, NameAndSizeTranslateBothWays) {
    std::string name = "unchanged";
    ASSERT_TRUE(Canny::apertureName(GetParam().code, name));
    EXPECT_EQ(name, GetParam().name);
    int size = -1;
    ASSERT_TRUE(Canny::apertureFromName(GetParam().name, size));
    EXPECT_EQ(size, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(FilterTest, ApertureSizes,
                         testing::Values(NamedCode{3, "Sobel 3x3"}, NamedCode{5, "Sobel 5x5"},
                                         NamedCode{7, "Sobel 7x7"}));

// Codes just outside the range, such as 5 and -1 for the threshold types, are refused. Names must
// match exactly, so a different case, a trailing space or an empty string finds nothing.
TEST(FilterTest, UnknownCodesAndNamesLeaveTheOutputAlone) {
    std::string name = "unchanged";
    int value = 42;
    EXPECT_FALSE(Threshold::typeName(5, name));
    EXPECT_FALSE(Threshold::typeName(-1, name));
    EXPECT_FALSE(Threshold::typeFromName("binary", value));
    EXPECT_FALSE(Threshold::typeFromName("To Zero ", value));
    EXPECT_FALSE(Threshold::typeFromName("", value));
    EXPECT_FALSE(Canny::apertureName(9, name));
    EXPECT_FALSE(Canny::apertureName(4, name));
    EXPECT_FALSE(Canny::apertureFromName("Sobel 9x9", value));
    EXPECT_FALSE(Canny::apertureFromName("sobel 3x3", value));
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(value, 42);
}

TEST(FilterTest, NamesAndDefaultParameters) {
    EXPECT_EQ(DoNothing().getName(), "No Filter");
    EXPECT_EQ(Denoise().getName(), "Low-Pass");
    const Threshold threshold;
    EXPECT_EQ(threshold.getName(), "Threshold");
    EXPECT_EQ(threshold.threshold, 128.0);
    EXPECT_EQ(threshold.type, 0);
    const Canny canny;
    EXPECT_EQ(canny.getName(), "Canny");
    EXPECT_EQ(canny.threshold1, 0.0);
    EXPECT_EQ(canny.threshold2, 50.0);
    EXPECT_EQ(canny.apertureSize, 3);
    EXPECT_EQ(Erode().getName(), "Erode");
    EXPECT_EQ(Erode().iterations, 1u);
    EXPECT_EQ(Dilate().getName(), "Dilate");
    EXPECT_EQ(Dilate().iterations, 1u);
}

TEST(FilterTest, CloneIsAnIndependentCopy) {
    Threshold original(48.0, 3);
    // clone returns a new object that the caller owns, so each result goes straight into a
    // unique_ptr.
    const std::unique_ptr<Filter> copy(original.clone());
    auto* threshold = dynamic_cast<Threshold*>(copy.get());
    ASSERT_NE(threshold, nullptr);
    EXPECT_NE(threshold, &original);
    EXPECT_EQ(threshold->getName(), "Threshold");
    EXPECT_EQ(threshold->threshold, 48.0);
    EXPECT_EQ(threshold->type, 3);
    // Changing the copy must not reach the original, which would happen if the two shared their
    // settings.
    threshold->threshold = 90.0;
    threshold->type = 1;
    EXPECT_EQ(original.threshold, 48.0);
    EXPECT_EQ(original.type, 3);

    const Canny canny(5.0, 70.0, 7);
    // The clone of a Canny comes back as a Canny pointer, so no cast is needed here.
    const std::unique_ptr<Canny> cannyCopy(canny.clone());
    EXPECT_EQ(cannyCopy->threshold1, 5.0);
    EXPECT_EQ(cannyCopy->threshold2, 70.0);
    EXPECT_EQ(cannyCopy->apertureSize, 7);
    EXPECT_EQ(std::unique_ptr<Erode>(Erode(4).clone())->iterations, 4u);
    EXPECT_EQ(std::unique_ptr<Dilate>(Dilate(6).clone())->iterations, 6u);
    EXPECT_EQ(std::unique_ptr<Filter>(Denoise().clone())->getName(), "Low-Pass");
    EXPECT_EQ(std::unique_ptr<Filter>(DoNothing().clone())->getName(), "No Filter");
}

namespace {

// The value is stored as an element named "Filter", which the archive puts below its root element
// boost_serialization.
template <class T> std::string toXml(const T& value) {
    return archive_testing::save(Kind::Xml, "Filter", value);
}

template <class T> void fromXml(const std::string& text, T& value) {
    archive_testing::load(Kind::Xml, text, "Filter", value);
}

// The names of the child elements at a path of an XML text, in document order.
std::vector<std::string> elementNames(const std::string& xml, const std::string& path) {
    return archive_testing::childNames(archive_testing::parseXml(xml).get_child(path));
}

using Names = std::vector<std::string>;

// Runs check on the copies of original read back from each archive kind.
template <class T> void roundTrips(const T& original, const std::function<void(const T&)>& check) {
    for (const Kind kind : archive_testing::allKinds) {
        SCOPED_TRACE(kind);
        // A new copy for each archive kind, so no value read from one kind can hide a failure in
        // the next. T needs a default constructor for this.
        T copy;
        archive_testing::roundTrip(kind, "Filter", original, copy);
        check(copy);
    }
}

} // namespace

// Archives are read in the order they were written, so swapping two items would break files
// already saved. The inner "Filter" element is the part of the base class and holds the name; the
// outer one is the tag given by toXml.
TEST(FilterTest, PersistentFormsNameTheirItemsInOrder) {
    const std::string root = "boost_serialization.Filter";
    EXPECT_EQ(elementNames(toXml(Threshold(48.0, 3)), root),
              (Names{"Filter", "Threshold", "Type"}));
    EXPECT_EQ(elementNames(toXml(Threshold(48.0, 3)), root + ".Filter"), (Names{"Name"}));
    EXPECT_EQ(elementNames(toXml(Canny()), root),
              (Names{"Filter", "Threshold1", "Threshold2", "ApertureSize"}));
    EXPECT_EQ(elementNames(toXml(Erode()), root), (Names{"Filter", "Iterations"}));
    EXPECT_EQ(elementNames(toXml(Dilate()), root), (Names{"Filter", "Iterations"}));
    EXPECT_EQ(elementNames(toXml(Denoise()), root), (Names{"Filter"}));
    EXPECT_EQ(elementNames(toXml(DoNothing()), root), (Names{"Filter"}));

    const auto tree = archive_testing::parseXml(toXml(Threshold(48.0, 3)));
    // The type is stored as its display name, so code 3 appears as "To Zero".
    EXPECT_EQ(tree.get<std::string>(root + ".Type"), "To Zero");
    EXPECT_EQ(tree.get<std::string>(root + ".Filter.Name"), "Threshold");
    EXPECT_EQ(tree.get<double>(root + ".Threshold"), 48.0);
    EXPECT_EQ(archive_testing::parseXml(toXml(Canny(1.0, 2.0, 5)))
                  .get<std::string>(root + ".ApertureSize"),
              "Sobel 5x5");
}

// The saved settings differ from the defaults, for instance 9 iterations against 1. The copy
// starts from the defaults, so a setting that is not stored or not read back shows up.
TEST(FilterTest, RoundTripsThroughEveryArchiveKind) {
    roundTrips<Threshold>(Threshold(12.5, 4), [](const Threshold& copy) {
        EXPECT_EQ(copy.getName(), "Threshold");
        EXPECT_EQ(copy.threshold, 12.5);
        EXPECT_EQ(copy.type, 4);
    });
    roundTrips<Canny>(Canny(3.25, 99.0, 7), [](const Canny& copy) {
        EXPECT_EQ(copy.getName(), "Canny");
        EXPECT_EQ(copy.threshold1, 3.25);
        EXPECT_EQ(copy.threshold2, 99.0);
        EXPECT_EQ(copy.apertureSize, 7);
    });
    roundTrips<Erode>(Erode(9), [](const Erode& copy) { EXPECT_EQ(copy.iterations, 9u); });
    roundTrips<Dilate>(Dilate(16), [](const Dilate& copy) { EXPECT_EQ(copy.iterations, 16u); });
    roundTrips<Denoise>(Denoise(),
                        [](const Denoise& copy) { EXPECT_EQ(copy.getName(), "Low-Pass"); });
    roundTrips<DoNothing>(DoNothing(),
                          [](const DoNothing& copy) { EXPECT_EQ(copy.getName(), "No Filter"); });
}

TEST(FilterTest, ACodeWithoutDisplayNameCannotBeSaved) {
    try {
        // The constructor accepts 7, but no name exists for it, so the error only arises on
        // saving. FAIL returns from the test at once and does not pass through the catch.
        toXml(Threshold(10.0, 7));
        FAIL() << "saved";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Threshold::serialize - Unknown Threshold Type");
    }
    try {
        toXml(Canny(0.0, 50.0, 9));
        FAIL() << "saved";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Canny::serialize - Unknown Aperture Size");
    }
}

TEST(FilterTest, ANameWithoutCodeCannotBeReadAndLeavesTheParameter) {
    std::string xml = toXml(Threshold(10.0, 1));
    // Code 1 is written as "Binary Inverse", which is 14 characters long. If the text were not
    // found, replace would throw std::out_of_range.
    xml.replace(xml.find("Binary Inverse"), 14, "Median");
    // Type 2 is neither the default 0 nor the saved 1, so any write to it would show. The
    // threshold value is stored before the type and may already have been read when the error
    // comes, so only the type is checked.
    Threshold threshold(0.0, 2);
    try {
        fromXml(xml, threshold);
        FAIL() << "read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Threshold::serialize - Unknown Threshold Type");
    }
    EXPECT_EQ(threshold.type, 2);

    xml = toXml(Canny(0.0, 50.0, 5));
    xml.replace(xml.find("Sobel 5x5"), 9, "Sobel 9x9");
    // Size 7 differs in the same way from the default 3 and the saved 5.
    Canny canny(0.0, 50.0, 7);
    try {
        fromXml(xml, canny);
        FAIL() << "read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Canny::serialize - Unknown Aperture Size");
    }
    EXPECT_EQ(canny.apertureSize, 7);
}
