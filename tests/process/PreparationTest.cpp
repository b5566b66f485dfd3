/*
 * Tests a stage that runs an image through three filter slots, each with its own set of six
 * filters, one of them selected. Pixel results are compared with direct OpenCV calls, and the
 * preparation of a part with that of the whole frame. The archive tests save a default stage as
 * XML, edit the text by regular expression and read it into a stage that differs from the default.
 * They tell the damage that is repaired, mostly by falling back to No Filter, from the damage that
 * is refused with the stage left as it was.
 */
#include "process/filters/Preparation.h"
#include "ArchiveTesting.h"
#include "PictureTesting.h"
#include "TestHost.h"
#include "imaging/Image.h"
#include "process/filters/Canny.h"
#include "process/filters/Denoise.h"
#include "process/filters/Dilate.h"
#include "process/filters/Erode.h"
#include "process/filters/Threshold.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/nvp.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using archive_testing::childNames;
using archive_testing::items;
using archive_testing::Kind;
using picture_testing::channelOf;
using picture_testing::maxDifference;
using picture_testing::syntheticFrame;

using Names = std::vector<std::string>;
// Sorted by character code, the order in which the sets list and save their filters; the object
// numbers in the edited files further down follow from it.
const Names keys{"Canny", "Dilate", "Erode", "Low-Pass", "No Filter", "Threshold"};

// Gives a filter that can be changed although the stage is const, which is how the tests set
// parameters. A missing name and a filter of another class both end as null after the cast, so
// both throw here instead of crashing the caller.
template <class T> T& filterOf(const Preparation& preparation, int slot, const std::string& name) {
    T* filter = dynamic_cast<T*>(preparation.findFilter(slot, name));
    if (!filter)
        throw std::logic_error("no filter " + name);
    return *filter;
}

// Reads the selection, one name for each slot in slot order, and not the contents of the sets.
Names selectedNames(const Preparation& preparation) {
    Names names;
    for (int slot = 0; slot < Preparation::slots; ++slot)
        names.push_back(preparation.getFilter(slot).getName());
    return names;
}

class PreparationTest : public testing::Test {
protected:
    void SetUp() override {
        showFrame(syntheticFrame(48, 36, 3));
        host.chain = &preparation;
    }
    // The parameter is the function's own image, so swapping hands its contents to the host, and
    // the host's former image goes away with the parameter.
    void showFrame(Image frame) { host.image.swap(frame); }

    TestHost host;
    Preparation preparation;
};

} // namespace

TEST_F(PreparationTest, ANewStageThresholdsToZeroAt48ThenErodesOnce) {
    for (int channels : {1, 3, 4}) {
        SCOPED_TRACE(channels);
        Image frame = syntheticFrame(40, 30, channels);
        cv::Mat expected;
        // THRESH_TOZERO keeps what lies above the threshold and zeroes the rest: 48 becomes 0, 49
        // stays 49. The 255 plays no part in this type.
        cv::threshold(frame.get(), expected, 48.0, 255.0, cv::THRESH_TOZERO);
        // An empty kernel stands for OpenCV's 3 x 3 rectangle, so each value becomes the smallest
        // of its neighbourhood, channel by channel.
        cv::erode(expected, expected, cv::Mat(), cv::Point(-1, -1), 1);
        preparation.process(frame);
        EXPECT_EQ(maxDifference(frame.get(), expected), 0.0);
        EXPECT_EQ(frame.getCOI(), 0);
    }
    EXPECT_EQ(selectedNames(preparation), (Names{"Threshold", "Erode", "No Filter"}));
    EXPECT_EQ(preparation.getName(), "Preparation");
    EXPECT_EQ(preparation.getNext(), nullptr);
    EXPECT_EQ(preparation.getChannel(), "");
}

TEST_F(PreparationTest, EverySlotHoldsEveryKindInKeyOrderWithItsDefaults) {
    for (int slot = 0; slot < Preparation::slots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(preparation.getFilterNames(slot), keys);
        for (const std::string& key : keys)
            EXPECT_EQ(preparation.findFilter(slot, key)->getName(), key);
        const auto& threshold = filterOf<Threshold>(preparation, slot, "Threshold");
        EXPECT_EQ(threshold.threshold, 48.0);
        // The type is OpenCV's own number: 3 is THRESH_TOZERO, 0 is THRESH_BINARY.
        EXPECT_EQ(threshold.type, 3);
        const auto& canny = filterOf<Canny>(preparation, slot, "Canny");
        EXPECT_EQ(canny.threshold1, 0.0);
        EXPECT_EQ(canny.threshold2, 50.0);
        EXPECT_EQ(canny.apertureSize, 3);
        EXPECT_EQ(filterOf<Erode>(preparation, slot, "Erode").iterations, 1u);
        EXPECT_EQ(filterOf<Dilate>(preparation, slot, "Dilate").iterations, 1u);
        EXPECT_NE(dynamic_cast<Denoise*>(preparation.findFilter(slot, "Low-Pass")), nullptr);
        // An unknown name is answered with null, while a slot outside 0 to 2 throws, as checked
        // below.
        EXPECT_EQ(preparation.findFilter(slot, "Median"), nullptr);
    }
    try {
        preparation.getFilter(3);
        FAIL() << "slot 3";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Preparation::getFilter - Invalid slot");
    }
    EXPECT_THROW(preparation.findFilter(-1, "Canny"), std::out_of_range);
}

TEST_F(PreparationTest, TheSlotsHoldIndependentFilters) {
    auto& first = filterOf<Threshold>(preparation, 0, "Threshold");
    auto& second = filterOf<Threshold>(preparation, 1, "Threshold");
    EXPECT_NE(&first, &second);
    first.threshold = 200.0;
    first.type = 0;
    EXPECT_EQ(second.threshold, 48.0);
    EXPECT_EQ(second.type, 3);

    // Slot 0 has Threshold selected from the start, so now two thresholds run one after the other
    // with different settings.
    ASSERT_TRUE(preparation.selectFilter(1, "Threshold"));
    // A name that the set does not hold is refused with false, and the slot keeps the selection it
    // had.
    EXPECT_FALSE(preparation.selectFilter(2, "Median"));
    EXPECT_EQ(preparation.getFilter(2).getName(), "No Filter");
    Image frame = syntheticFrame(40, 30, 3);
    cv::Mat expected;
    cv::threshold(frame.get(), expected, 200.0, 255.0, cv::THRESH_BINARY);
    // The first pass leaves only 0 and 255. Zeroing up to 48 changes neither, so the binary
    // picture of slot 0 has to come through unharmed.
    cv::threshold(expected, expected, 48.0, 255.0, cv::THRESH_TOZERO);
    preparation.process(frame);
    EXPECT_EQ(maxDifference(frame.get(), expected), 0.0);
}

namespace {

struct ChannelCase {
    std::string label;
    int channels;
    // The channel of interest set on the frame itself, counted from 1, with 0 for none.
    int frameChannel;
    // The name stored in the stage; when empty, the frame's own channel decides.
    std::string channel;
    std::vector<int> filtered; // 1-based channels that the Canny of slot 1 changes
};

std::ostream& operator<<(std::ostream& out, const ChannelCase& channelCase) {
    return out << channelCase.label;
}

class PreparationChannel : public PreparationTest,
                           public testing::WithParamInterface<ChannelCase> {};

} // namespace

// Canny is run by hand on each channel of the untouched frame. The channels listed in the case
// must match those edges and the others must match the original exactly. The frame's own channel
// of interest has to be the same after the run as before, even where the stored name took
// precedence.
TEST_P(PreparationChannel, TheStoredChannelHoldsForEveryFrameThatHasIt) {
    const ChannelCase& channelCase = GetParam();
    showFrame(syntheticFrame(40, 30, channelCase.channels));
    preparation.setChannel(channelCase.channel);
    ASSERT_TRUE(preparation.selectFilter(0, "Canny"));
    // Slot 2 starts with No Filter, so clearing slot 1 leaves Canny as the only filter that
    // changes pixels.
    ASSERT_TRUE(preparation.selectFilter(1, "No Filter"));
    Image frame = syntheticFrame(40, 30, channelCase.channels);
    // A deep copy, because process works in place and the original channels are needed for
    // comparison.
    const cv::Mat before = frame.get().clone();
    frame.setCOI(channelCase.frameChannel);
    preparation.process(frame);
    EXPECT_EQ(frame.getCOI(), channelCase.frameChannel);
    EXPECT_EQ(preparation.getChannel(), channelCase.channel);
    for (int channel = 1; channel <= channelCase.channels; ++channel) {
        SCOPED_TRACE(channel);
        const cv::Mat original = channelOf(before, channel - 1);
        cv::Mat edges;
        cv::Canny(original, edges, 0.0, 50.0, 3);
        const bool filtered = std::find(channelCase.filtered.begin(), channelCase.filtered.end(),
                                        channel) != channelCase.filtered.end();
        EXPECT_EQ(maxDifference(channelOf(frame.get(), channel - 1), filtered ? edges : original),
                  0.0);
    }
}

// A stored name that the frame has wins over the frame's own channel: with 3 set on the frame and
// G stored, only channel 2 is filtered, and the frame still reports 3 afterwards. BGR names all
// three and so also overrides a single channel. A name that the frame lacks, such as A on three
// channels or G on a grey or two-channel frame, restricts nothing, and each channel is filtered.
INSTANTIATE_TEST_SUITE_P(
    PreparationTest, PreparationChannel,
    testing::Values(ChannelCase{"SecondChannel", 3, 0, "G", {2}},
                    ChannelCase{"AlphaChannel", 4, 0, "A", {4}},
                    ChannelCase{"StoredOverTheFramesOwn", 3, 3, "G", {2}},
                    ChannelCase{"EmptyKeepsTheFramesOwn", 3, 3, "", {3}},
                    ChannelCase{"AllChannelsByName", 3, 0, "BGR", {1, 2, 3}},
                    ChannelCase{"AllChannelsByNameOverTheFramesOwn", 3, 2, "BGR", {1, 2, 3}},
                    ChannelCase{"NoSuchChannel", 3, 0, "A", {1, 2, 3}},
                    ChannelCase{"GreyFrame", 1, 0, "G", {1}},
                    ChannelCase{"FrameWithoutChannelNames", 2, 0, "G", {1, 2}},
                    ChannelCase{"GreyFrameByName", 1, 0, "GRAY", {1}}));

// The exception cuts the run short, and the frame must still come back with the 0 it arrived with,
// not with the 2 that G stands for.
TEST_F(PreparationTest, AFailingFilterLeavesTheFramesChannelOfInterest) {
    preparation.setChannel("G");
    ASSERT_TRUE(preparation.selectFilter(0, "Low-Pass"));
    // The channel work images are 8-bit, so the library refuses a 16-bit frame.
    Image frame(20, 10, 3, 2);
    frame.get().setTo(cv::Scalar(1, 2, 3));
    EXPECT_THROW(preparation.process(frame), std::runtime_error);
    EXPECT_EQ(frame.getCOI(), 0);
}

// The default selection would threshold and erode, yet an image without pixels must neither throw
// nor be given any.
TEST_F(PreparationTest, AFrameWithoutPixelsPasses) {
    Image empty;
    preparation.process(empty);
    EXPECT_FALSE(empty.hasData());
}

namespace {

// A slot's filter and the iterations of a morphology filter.
struct SlotFilter {
    const char* name;
    // Read for Dilate and Erode only; the 1 given with other filters has no effect.
    unsigned iterations;
};

// Preparing a part of a frame: the filters, the channel, the frame's region of interest (empty
// for none), the part asked for in the region's coordinates, and what comes out exact: the part
// within the region, or the whole region.
struct PartCase {
    const char* label;
    // One entry for each slot, in slot order; the test indexes this by slot, so a shorter list
    // would be read past its end.
    std::vector<SlotFilter> filters;
    std::string channel;
    cv::Rect region;
    // May stick out of the region or miss it altogether.
    cv::Rect part;
    // True where a selected filter needs the whole picture or where nothing of the part lies in
    // the region.
    bool whole;
};

std::ostream& operator<<(std::ostream& out, const PartCase& partCase) {
    return out << partCase.label;
}

class PreparationPart : public PreparationTest, public testing::WithParamInterface<PartCase> {};

} // namespace

// The part comes out as the whole frame's preparation gives it; beyond the part widened by the
// filters' reach the frame stays as it came, unless a filter's reach is unbounded.
TEST_P(PreparationPart, PreparesThePartAsTheWholeFrame) {
    const PartCase& c = GetParam();
    preparation.setChannel(c.channel);
    // The filters feed one another, so their reaches add up. With a 3 x 3 kernel each iteration
    // looks one pixel further: Erode 1, Dilate 2 and Erode 2 together look 5 pixels beyond the
    // part. The sum is not used in the whole-region cases, which return before the mask is built.
    int reach = 0;
    for (int slot = 0; slot < Preparation::slots; ++slot) {
        const SlotFilter& chosen = c.filters[slot];
        ASSERT_TRUE(preparation.selectFilter(slot, chosen.name));
        // The iterations have to be set before reach is asked for below, since a morphology filter
        // looks further with each of them.
        if (std::string(chosen.name) == "Dilate")
            filterOf<Dilate>(preparation, slot, "Dilate").iterations = chosen.iterations;
        if (std::string(chosen.name) == "Erode")
            filterOf<Erode>(preparation, slot, "Erode").iterations = chosen.iterations;
        // The blurred noise lies around 128: this threshold zeroes about half of it.
        filterOf<Threshold>(preparation, slot, "Threshold").threshold = 128.0;
        reach += preparation.getFilter(slot).reach();
    }
    Image raw = syntheticFrame(120, 90, 3);
    if (c.region.area() > 0)
        raw.setROI(c.region);
    // Read back from the image because a case without a region needs the full 120 x 90 frame here,
    // not the empty rectangle of the case.
    const cv::Rect region = raw.getROI();
    // Both runs work on copies, so that raw keeps the unprocessed pixels for the comparisons
    // below.
    Image whole(raw);
    preparation.process(whole);
    Image part(raw);
    const cv::Rect exact = preparation.processPart(part, c.part);

    // Clipping happens in region coordinates: a part of 50 x 50 at (100, 80) on the 120 x 90 frame
    // comes out as 20 x 10 at the same place.
    const cv::Rect expected = c.whole ? cv::Rect(cv::Point(), region.size())
                                      : c.part & cv::Rect(cv::Point(), region.size());
    // The rectangle cuts into the pictures below, so a wrong one ends the test here.
    ASSERT_EQ(exact, expected);
    EXPECT_EQ(part.getROI(), region);
    EXPECT_EQ(part.getCOI(), 0);
    // From region to frame coordinates: (5, 5) in a region that starts at (10, 8) is (15, 13) in
    // the frame.
    const cv::Rect inFrame = exact + region.tl();
    EXPECT_EQ(maxDifference(part.get()(inFrame), whole.get()(inFrame)), 0.0);
    // Makes sure that the filters changed something here; otherwise the equality above would also
    // hold for a stage that does nothing.
    EXPECT_GT(maxDifference(whole.get()(inFrame), raw.get()(inFrame)), 0.0);
    if (c.whole) {
        EXPECT_EQ(maxDifference(part.get(), whole.get()), 0.0);
        return;
    }
    // Nothing beyond the widened part was touched.
    cv::Mat touched(raw.get().size(), CV_8UC1, cv::Scalar(0));
    // Marks where changes are allowed. The widened rectangle may leave the frame, so it is cut to
    // the region: 25 x 20 at the corner with a reach of 5 starts at (-5, -5) and is cut to 30 x 25
    // at (0, 0).
    touched(cv::Rect(inFrame.x - reach, inFrame.y - reach, inFrame.width + 2 * reach,
                     inFrame.height + 2 * reach) &
            region)
        .setTo(1);
    cv::Mat changed;
    cv::compare(part.get(), raw.get(), changed, cv::CMP_NE);
    cv::Mat anyChannel;
    // One row for each pixel and one column for each channel, 10800 x 3 here. The row maximum is
    // therefore nonzero as soon as a single channel differs, and the reshape that follows restores
    // the 90 rows of the picture.
    cv::reduce(changed.reshape(1, changed.rows * changed.cols), anyChannel, 1, cv::REDUCE_MAX);
    anyChannel = anyChannel.reshape(1, changed.rows);
    anyChannel.setTo(0, touched);
    // Changes inside the allowed area have been zeroed, so anything left over is a pixel that
    // should have stayed as it came.
    EXPECT_EQ(cv::countNonZero(anyChannel), 0);
}

// The corner cases check the picture's border, where the widened part has no pixels to take in.
// Canny and Low-Pass stand in different slots because one such filter in any position is enough to
// make the whole region necessary. The last part, at (200, 200), lies outside the frame, and an
// empty intersection means the whole region rather than nothing.
INSTANTIATE_TEST_SUITE_P(
    PreparationTest, PreparationPart,
    testing::Values(PartCase{"DefaultFiltersInTheMiddle",
                             {{"Threshold", 1}, {"Erode", 1}, {"No Filter", 1}},
                             "",
                             {},
                             {30, 20, 40, 30},
                             false},
                    PartCase{"WideReachAtTheTopLeftCorner",
                             {{"Dilate", 3}, {"Erode", 2}, {"Threshold", 1}},
                             "",
                             {},
                             {0, 0, 25, 20},
                             false},
                    PartCase{"ThreeMorphologiesAddTheirReach",
                             {{"Erode", 1}, {"Dilate", 2}, {"Erode", 2}},
                             "",
                             {},
                             {35, 25, 30, 30},
                             false},
                    PartCase{"AtTheBottomRightCorner",
                             {{"Erode", 2}, {"Threshold", 1}, {"Dilate", 1}},
                             "",
                             {},
                             {90, 70, 30, 20},
                             false},
                    PartCase{"BeyondTheFrameIsClipped",
                             {{"Threshold", 1}, {"Erode", 1}, {"No Filter", 1}},
                             "",
                             {},
                             {100, 80, 50, 50},
                             false},
                    PartCase{"WithinTheFramesRegionOfInterest",
                             {{"Threshold", 1}, {"Dilate", 2}, {"Erode", 1}},
                             "",
                             {10, 8, 90, 70},
                             {5, 5, 30, 30},
                             false},
                    PartCase{"OneChannel",
                             {{"Erode", 2}, {"Threshold", 1}, {"Dilate", 1}},
                             "G",
                             {},
                             {40, 30, 30, 30},
                             false},
                    PartCase{"CannyPreparesTheWholeFrame",
                             {{"Threshold", 1}, {"Canny", 1}, {"No Filter", 1}},
                             "",
                             {},
                             {40, 30, 30, 30},
                             true},
                    PartCase{"LowPassPreparesTheWholeFrame",
                             {{"Low-Pass", 1}, {"Erode", 1}, {"No Filter", 1}},
                             "",
                             {},
                             {40, 30, 30, 30},
                             true},
                    PartCase{"NoPartLeftPreparesTheWholeFrame",
                             {{"Threshold", 1}, {"Erode", 1}, {"No Filter", 1}},
                             "",
                             {},
                             {200, 200, 10, 10},
                             true}));

namespace {

std::string toXml(const Preparation& preparation) {
    return archive_testing::save(Kind::Xml, "Preparation", preparation);
}

// Reads into an existing stage, so what that stage held before matters: the repair tests rely on a
// slot that the file leaves out keeping its contents. The root name has to be the one used for
// saving.
void fromXml(const std::string& text, Preparation& preparation) {
    archive_testing::load(Kind::Xml, text, "Preparation", preparation);
}

// A stage set up unlike the default in every slot.
void configure(Preparation& preparation) {
    preparation.setChannel("G");
    auto& canny = filterOf<Canny>(preparation, 0, "Canny");
    canny.threshold1 = 5.0;
    canny.threshold2 = 80.0;
    canny.apertureSize = 7;
    preparation.selectFilter(0, "Canny");
    preparation.selectFilter(1, "Low-Pass");
    // Threshold is not the selected filter of this slot, so a round trip must also carry the
    // parameters of filters that are not in use.
    filterOf<Threshold>(preparation, 1, "Threshold").threshold = 99.0;
    filterOf<Threshold>(preparation, 1, "Threshold").type = 1;
    filterOf<Dilate>(preparation, 2, "Dilate").iterations = 3;
    // The iterations were changed before the selection; selecting must not bring back the default.
    preparation.selectFilter(2, "Dilate");
}

} // namespace

TEST_F(PreparationTest, PersistentFormNamesItsItemsInOrder) {
    const auto tree = archive_testing::parseXml(toXml(preparation));
    const auto& stage = tree.get_child("boost_serialization.Preparation");
    // The order matters as well as the names, because an XML archive is read back in the order in
    // which it was written.
    EXPECT_EQ(childNames(stage), (Names{"Process", "Channel", "FilterSets", "Filters"}));
    EXPECT_EQ(stage.get<std::string>("Process.Name"), "Preparation");
    EXPECT_EQ(childNames(stage.get_child("FilterSets")), (Names{"count", "item", "item", "item"}));
    EXPECT_EQ(stage.get<int>("FilterSets.count"), 3);
    EXPECT_EQ(childNames(stage.get_child("Filters")), (Names{"count", "item", "item", "item"}));
    EXPECT_EQ(stage.get<int>("Filters.count"), 3);
    const auto sets = items(stage.get_child("FilterSets"));
    ASSERT_EQ(sets.size(), 3u);
    // The classes are numbered in the order they are registered.
    const Names registered{"No Filter", "Threshold", "Low-Pass", "Dilate", "Erode", "Canny"};
    std::map<std::string, int> classIds;
    for (const auto* set : sets) {
        EXPECT_EQ(childNames(*set), (Names{"FilterMapBase"}));
        const auto& map = set->get_child("FilterMapBase");
        EXPECT_EQ(childNames(map),
                  (Names{"count", "item", "item", "item", "item", "item", "item"}));
        EXPECT_EQ(map.get<int>("count"), 6);
        Names listed;
        for (const auto* item : items(map)) {
            EXPECT_EQ(childNames(*item), (Names{"first", "second"}));
            EXPECT_EQ(childNames(item->get_child("second")), (Names{"Filter"}));
            listed.push_back(item->get<std::string>("first"));
            const auto& filter = item->get_child("second.Filter");
            EXPECT_EQ(filter.get<std::string>("Filter.Name"), listed.back());
            // Boost writes class_id at the first object of a class and class_id_reference at later
            // ones. The map is therefore filled from the first set alone, and the other two add
            // nothing.
            if (const auto id = filter.get_optional<int>("<xmlattr>.class_id"))
                classIds[listed.back()] = *id;
        }
        EXPECT_EQ(listed, keys);
    }
    ASSERT_EQ(classIds.size(), registered.size());
    // Only the steps between the numbers are checked. In the default file No Filter has 6,
    // Threshold 7 and so on up to Canny with 11, and the edited references further down use these
    // numbers.
    for (std::size_t index = 1; index < registered.size(); ++index)
        EXPECT_EQ(classIds[registered[index]], classIds[registered[index - 1]] + 1)
            << registered[index];
}

TEST_F(PreparationTest, RoundTripsKeepTheSelectedFiltersAndTheirParameters) {
    configure(preparation);
    for (const Kind kind : archive_testing::allKinds) {
        SCOPED_TRACE(kind);
        // A fresh stage for each archive kind, so nothing read in an earlier round can hide a
        // loss.
        Preparation copy;
        archive_testing::roundTrip(kind, "Preparation", preparation, copy);
        EXPECT_EQ(copy.getChannel(), "G");
        EXPECT_EQ(selectedNames(copy), (Names{"Canny", "Low-Pass", "Dilate"}));
        for (int slot = 0; slot < Preparation::slots; ++slot) {
            EXPECT_EQ(copy.getFilterNames(slot), keys);
            // The selection must be the object in the copy's own set. A second filter of the same
            // name would pass a check by name, but changes made through findFilter would not reach
            // it.
            EXPECT_EQ(&copy.getFilter(slot), copy.findFilter(slot, copy.getFilter(slot).getName()));
        }
        const auto& canny = filterOf<Canny>(copy, 0, "Canny");
        EXPECT_EQ(canny.threshold1, 5.0);
        EXPECT_EQ(canny.threshold2, 80.0);
        EXPECT_EQ(canny.apertureSize, 7);
        EXPECT_EQ(filterOf<Threshold>(copy, 1, "Threshold").threshold, 99.0);
        EXPECT_EQ(filterOf<Threshold>(copy, 1, "Threshold").type, 1);
        // The 99 belongs to slot 1 alone; slot 0 must still have its default.
        EXPECT_EQ(filterOf<Threshold>(copy, 0, "Threshold").threshold, 48.0);
        EXPECT_EQ(filterOf<Dilate>(copy, 2, "Dilate").iterations, 3u);
        EXPECT_EQ(copy.getFilterKey(0), "Canny");
        EXPECT_EQ(copy.getFilterGeneration(), preparation.getFilterGeneration() + 1);
        // And the copy treats a frame exactly like the original.
        Image frame = syntheticFrame(41, 29, 3);
        Image same(frame);
        preparation.process(frame);
        copy.process(same);
        EXPECT_EQ(maxDifference(frame.get(), same.get()), 0.0);
    }
}

namespace {

// A change made to the saved form of a default stage, as a person editing the file by hand
// might make it.
struct Edit {
    // An ECMAScript regular expression, matched against the file as left by the edits before it.
    std::string pattern;
    // May refer to groups of the pattern, as $1 does.
    std::string replacement;
};

// The objects of a default stage's file: the sets are _0, _7 and _14, each followed by its six
// filters in key order (Canny, Dilate, Erode, Low-Pass, No Filter, Threshold).
const std::string set3 =
    R"(<item class_id_reference="2" object_id="_14">[\s\S]*?</FilterMapBase>\s*</item>)";
// The last filter of the third set: _14 is the set itself, and its six filters are _15 to _20.
const std::string set3Threshold =
    R"(<Filter class_id_reference="7" object_id="_20">[\s\S]*?<Type>[^<]*</Type>\s*</Filter>)";
// Selections are saved as references to filters already written in the sets: _6 is the Threshold
// of slot 0, _10 the Erode of slot 1 and _19 the No Filter of slot 2.
const std::string selection1 = R"(<item class_id_reference="7" object_id_reference="_6"></item>)";
const std::string selection2 = R"(<item class_id_reference="10" object_id_reference="_10"></item>)";
const std::string selection3 = R"(<item class_id_reference="6" object_id_reference="_19"></item>)";

// Applies the edits one after the other, each to the first match only. The plain count of 3
// therefore hits the sets, which are written before the selections. An edit without a match
// throws, because the test would otherwise read an undamaged file and prove nothing.
std::string edited(std::string xml, const std::vector<Edit>& edits) {
    for (const Edit& edit : edits) {
        const std::regex pattern(edit.pattern);
        if (!std::regex_search(xml, pattern))
            throw std::logic_error("no match for " + edit.pattern);
        xml = std::regex_replace(xml, pattern, edit.replacement,
                                 std::regex_constants::format_first_only);
    }
    return xml;
}

struct Repair {
    std::string label;
    std::vector<Edit> edits;
    // Runs after the general checks on the selection, on the stage that was read into.
    std::function<void(const Preparation&)> check;
};

std::ostream& operator<<(std::ostream& out, const Repair& repair) {
    return out << repair.label;
}

// The stage a project is read into: slot 3 differs from the default.
void prepareTarget(Preparation& target) {
    // Neither 77 nor Canny occurs in this slot of the default file, so it shows whether the slot
    // was kept or overwritten.
    filterOf<Threshold>(target, 2, "Threshold").threshold = 77.0;
    target.selectFilter(2, "Canny");
}

// Checks the parameter, the selected name and that the selection still points into the slot's own
// set.
void expectSlot3Kept(const Preparation& stage) {
    EXPECT_EQ(filterOf<Threshold>(stage, 2, "Threshold").threshold, 77.0);
    EXPECT_EQ(stage.getFilter(2).getName(), "Canny");
    EXPECT_EQ(&stage.getFilter(2), stage.findFilter(2, "Canny"));
}

class PreparationRepair : public PreparationTest, public testing::WithParamInterface<Repair> {};

} // namespace

// Whatever the damage, each slot must end with a selection that is the very object its set holds
// under that name. The frame processed at the end shows that the repaired stage can still run.
TEST_P(PreparationRepair, ReadingRepairsTheSelectionAndNeverSelectsNull) {
    prepareTarget(preparation);
    fromXml(edited(toXml(Preparation()), GetParam().edits), preparation);
    for (int slot = 0; slot < Preparation::slots; ++slot) {
        const std::string name = preparation.getFilter(slot).getName();
        EXPECT_EQ(&preparation.getFilter(slot), preparation.findFilter(slot, name)) << slot;
    }
    GetParam().check(preparation);
    Image frame = syntheticFrame(40, 30, 3);
    preparation.process(frame);
}

INSTANTIATE_TEST_SUITE_P(
    PreparationTest, PreparationRepair,
    testing::Values(
        Repair{"NullSelection",
               {{selection1, R"(<item class_id="-1"></item>)"}},
               [](const Preparation& stage) {
                   // A class_id of -1 is Boost's null pointer. Slot 0 falls back to No Filter;
                   // slot 2 has No Filter because the file says so, replacing the Canny of the
                   // target.
                   EXPECT_EQ(selectedNames(stage), (Names{"No Filter", "Erode", "No Filter"}));
               }},
        Repair{"SelectionFromAnotherSet",
               {{selection2, R"(<item class_id_reference="10" object_id_reference="_3"></item>)"}},
               [](const Preparation& stage) {
                   // Object _3 is an Erode too, but that of slot 0. Name and class fit, yet the
                   // object is not in the set of slot 1, so it is not accepted.
                   EXPECT_EQ(selectedNames(stage), (Names{"Threshold", "No Filter", "No Filter"}));
               }},
        Repair{"SelectionOfADuplicateKey",
               {{"<first>Dilate</first>", "<first>Canny</first>"},
                {selection1, R"(<item class_id_reference="9" object_id_reference="_2"></item>)"}},
               [](const Preparation& stage) {
                   // Two entries now share the key Canny. The first, the real Canny, stays, and
                   // the renamed Dilate, object _2, is dropped. The selection pointed at _2 and so
                   // has to fall back.
                   EXPECT_EQ(stage.getFilterNames(0),
                             (Names{"Canny", "Erode", "Low-Pass", "No Filter", "Threshold"}));
                   EXPECT_NE(dynamic_cast<Canny*>(stage.findFilter(0, "Canny")), nullptr);
                   EXPECT_EQ(selectedNames(stage), (Names{"No Filter", "Erode", "No Filter"}));
               }},
        Repair{"EntryWithoutFilter",
               {{set3Threshold, R"(<Filter class_id="-1"></Filter>)"}},
               [](const Preparation& stage) {
                   // The entry without a filter is left out instead of being kept as null, and the
                   // sets of the other slots are not affected.
                   EXPECT_EQ(stage.getFilterNames(2),
                             (Names{"Canny", "Dilate", "Erode", "Low-Pass", "No Filter"}));
                   EXPECT_EQ(stage.getFilterNames(1), keys);
               }},
        Repair{"NullSet",
               {{set3, R"(<item class_id="-1"></item>)"},
                {selection3, R"(<item class_id="-1"></item>)"}},
               [](const Preparation& stage) {
                   // With neither a set nor a selection in the file, the slot keeps its former set
                   // and selection together.
                   expectSlot3Kept(stage);
                   EXPECT_EQ(filterOf<Threshold>(stage, 0, "Threshold").threshold, 48.0);
               }},
        Repair{"FewerSets",
               {{set3, ""},
                {"<count>3</count>", "<count>2</count>"},
                {selection3, ""},
                {R"(<count>3</count>(\s*<item class_id_reference="7"))", "<count>2</count>$1"}},
               expectSlot3Kept},
        Repair{"SelectionCreatedByTheFile",
               {{selection1, R"(<item class_id_reference="6" object_id="_21"><Filter>)"
                             R"(<Name>No Filter</Name></Filter></item>)"}},
               [](const Preparation& stage) {
                   // Object _21 is called No Filter but belongs to no set. The name alone would
                   // not tell it from the fallback; the comparison of addresses in the test does.
                   EXPECT_EQ(selectedNames(stage), (Names{"No Filter", "Erode", "No Filter"}));
               }}));

namespace {

struct Rejection {
    std::string label;
    std::vector<Edit> edits;
    // Compared word for word, so it also tells which check refused the file.
    std::string error;
};

std::ostream& operator<<(std::ostream& out, const Rejection& rejection) {
    return out << rejection.label;
}

class PreparationRejection : public PreparationTest,
                             public testing::WithParamInterface<Rejection> {};

} // namespace

TEST_P(PreparationRejection, ReadingFailsAndLeavesTheStageAsItWas) {
    prepareTarget(preparation);
    // The default file has an empty channel, so a read that got only that far before failing would
    // show here.
    preparation.setChannel("R");
    const std::string xml = edited(toXml(Preparation()), GetParam().edits);
    try {
        fromXml(xml, preparation);
        // FAIL returns from the test rather than throwing, so the handler below does not swallow
        // it.
        FAIL() << "read";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), GetParam().error.c_str());
    }
    EXPECT_EQ(preparation.getChannel(), "R");
    // Canny in slot 2 comes from the prepared target; the file would have put No Filter there.
    EXPECT_EQ(selectedNames(preparation), (Names{"Threshold", "Erode", "Canny"}));
    expectSlot3Kept(preparation);
    for (int slot = 0; slot < Preparation::slots; ++slot)
        EXPECT_EQ(preparation.getFilterNames(slot), keys);
    // Runs the filters once more, since a selection left pointing at a discarded filter would not
    // show in the names alone.
    Image frame = syntheticFrame(40, 30, 3);
    preparation.process(frame);
}

// A count of 4 does not fit the three slots, and Boost itself refuses it. The shared cases put one
// object under two slots, which would end their independence; in SharedSet the selection is moved
// to _12, the No Filter of set _7, so that sharing is the only thing wrong. A null selection
// cannot be repaired once the set has no No Filter entry. The unknown type stands in the second
// set, so reading fails when the first is already done.
INSTANTIATE_TEST_SUITE_P(
    PreparationTest, PreparationRejection,
    testing::Values(
        Rejection{
            "TooManySets", {{"<count>3</count>", "<count>4</count>"}}, "array size too short"},
        Rejection{"TooManySelections",
                  {{R"(<count>3</count>(\s*<item class_id_reference="7"))", "<count>4</count>$1"}},
                  "array size too short"},
        Rejection{"SharedFilter",
                  {{set3Threshold,
                    R"(<Filter class_id_reference="7" object_id_reference="_6"></Filter>)"}},
                  "Preparation::serialize - Shared filter or filter set"},
        Rejection{
            "SharedSet",
            {{set3, R"(<item class_id_reference="2" object_id_reference="_7"></item>)"},
             {selection3, R"(<item class_id_reference="6" object_id_reference="_12"></item>)"}},
            "Preparation::serialize - Shared filter or filter set"},
        Rejection{"NothingToFallBackTo",
                  {{"<first>No Filter</first>", "<first>Nothing</first>"},
                   {selection1, R"(<item class_id="-1"></item>)"}},
                  "Preparation::serialize - Invalid filter selection"},
        Rejection{
            "UnknownType",
            {{"(<item class_id_reference=\"2\" object_id=\"_7\">[\\s\\S]*?)To Zero", "$1Median"}},
            "Threshold::serialize - Unknown Threshold Type"}));
