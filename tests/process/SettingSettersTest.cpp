/*
 * Checks the number settings of the processing stages against their Setting descriptors, which
 * hold the range, step, default and error text. cases() pairs each descriptor in its table with a
 * setter and getter of a file-wide stage object. The parameterized test drives a pair to its
 * limits and beyond, and the last test compares the table with the descriptor lists of the stages.
 * Both work on the same objects, so a test that changes a value has to put the default back.
 */
#include "process/Output.h"
#include "process/Setting.h"
#include "process/filters/Canny.h"
#include "process/filters/Dilate.h"
#include "process/filters/Erode.h"
#include "process/filters/Threshold.h"
#include "process/records/Recording.h"
#include "process/tracking/TermCriteria.h"
#include "process/tracking/Tracker.h"
#include "process/tracking/Tracking.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace {

// One number setting with the setter and getter of a stage that holds it.
struct SetterCase {
    const Setting* setting;
    // Values travel as double, so that int, unsigned and double settings fit one table; the
    // lambdas in cases() cast where needed.
    std::function<void(double)> set;
    std::function<double()> get;
};

// Names the setting in GoogleTest's output, as the parameter itself is only a pointer and two
// function objects.
std::ostream& operator<<(std::ostream& out, const SetterCase& c) {
    return out << c.setting->owner << " " << c.setting->item;
}

Output output;
Recording recording;
Tracking tracking;
Threshold threshold;
Erode erode;
Dilate dilate;
Canny canny;

std::vector<SetterCase> cases() {
    // The lambdas keep these references after cases() has returned, so the tracker and its
    // criteria must live as long as the tests run.
    Tracker& tracker = tracking.getTracker();
    TermCriteria& criteria = tracker.getTermCriteria();
    // The order must be that of the add calls in the last test, which compares the two lists index
    // by index. A new number setting needs an entry here at the matching place.
    return {
        {&Output::Settings::trailLength,
         [](double v) { output.setTrailLength(static_cast<unsigned>(v)); },
         [] { return output.getTrailLength(); }},
        {&Recording::Settings::pixelDistThreshold,
         [](double v) { recording.setPixelDistThreshold(static_cast<std::uint32_t>(v)); },
         [] { return recording.getPixelDistThreshold(); }},
        {&Recording::Settings::recordingFrequency,
         [](double v) { recording.setRecordingFrequency(v); },
         [] { return recording.getRecordingFrequency(); }},
        {&Tracking::Settings::clusterWinSize,
         [](double v) { tracking.setClusterWinSize(static_cast<unsigned>(v)); },
         [] { return tracking.getClusterWinSize(); }},
        {&Tracking::Settings::clusterDensity, [](double v) { tracking.setClusterDensity(v); },
         [] { return tracking.getClusterDensity(); }},
        {&Tracking::Settings::pixelRange,
         [](double v) { tracking.setPixelRange(static_cast<unsigned>(v)); },
         [] { return tracking.getPixelRange(); }},
        {&Tracking::Settings::renewalThreshold, [](double v) { tracking.setRenewalThreshold(v); },
         [] { return tracking.getRenewalThreshold(); }},
        {&Tracker::Settings::searchWinSize,
         [&tracker](double v) { tracker.setSearchWinSize(static_cast<unsigned>(v)); },
         [&tracker] { return tracker.getSearchWinSize(); }},
        {&Tracker::Settings::maxPyramidLevel,
         [&tracker](double v) { tracker.setMaxPyramidLevel(static_cast<unsigned>(v)); },
         [&tracker] { return tracker.getMaxPyramidLevel(); }},
        {&TermCriteria::Settings::maxIterations,
         [&criteria](double v) { criteria.setMaxIterations(static_cast<int>(v)); },
         [&criteria] { return criteria.getMaxIterations(); }},
        {&TermCriteria::Settings::epsilon, [&criteria](double v) { criteria.setEpsilon(v); },
         [&criteria] { return criteria.getEpsilon(); }},
        {&Threshold::Settings::threshold, [](double v) { threshold.setThreshold(v); },
         [] { return threshold.threshold; }},
        {&Erode::Settings::iterations,
         [](double v) { erode.setIterations(static_cast<unsigned>(v)); },
         [] { return erode.iterations; }},
        {&Dilate::Settings::iterations,
         [](double v) { dilate.setIterations(static_cast<unsigned>(v)); },
         [] { return dilate.iterations; }},
        {&Canny::Settings::threshold1, [](double v) { canny.setThreshold1(v); },
         [] { return canny.threshold1; }},
        {&Canny::Settings::threshold2, [](double v) { canny.setThreshold2(v); },
         [] { return canny.threshold2; }},
    };
}

class SettingSettersTest : public testing::TestWithParam<SetterCase> {};

// A fresh stage holds the default; the setter takes the lowest and the highest value and
// refuses one step beyond either (and a value that is not a number) with its fixed text,
// keeping the value it had.
TEST_P(SettingSettersTest, SetterTakesExactlyTheDescriptorsRange) {
    const SetterCase& c = GetParam();
    const Setting& setting = *c.setting;
    // Dividing by shown brings the step into the unit of the stored value; a step of 1 with shown
    // 100 would give 0.01.
    const double step = setting.step / setting.shown;
    c.set(setting.lowest);
    EXPECT_EQ(c.get(), setting.lowest);
    // Setting the highest value last makes it the one that must survive each refusal below.
    c.set(setting.highest);
    EXPECT_EQ(c.get(), setting.highest);
    std::vector<double> refused{setting.highest + step};
    // The unsigned settings cannot be given a value below 0.
    if (setting.kind != Setting::Kind::Count || setting.lowest > 0)
        refused.push_back(setting.lowest - step);
    // Settings that go through an integer cast cannot take NaN, because converting it to an
    // integer is undefined in C++.
    if (setting.kind == Setting::Kind::Number)
        refused.push_back(std::numeric_limits<double>::quiet_NaN());
    for (double value : refused) {
        try {
            c.set(value);
            ADD_FAILURE() << "no error for " << value;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), setting.rangeError);
        }
        EXPECT_EQ(c.get(), setting.highest);
    }
    // The stages are shared by the tests here, and the last test expects the defaults in them.
    c.set(setting.byDefault);
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingSettersTest, testing::ValuesIn(cases()));

// The table covers every number setting of every stage, and fresh stages hold the defaults.
TEST(SettingSettersTest, EveryNumberSettingIsCoveredAndStartsAtItsDefault) {
    const std::vector<SetterCase> all = cases();
    std::vector<const Setting*> settings;
    // The lambda is generic because the tables need not have the same type. Switch settings are
    // left out, as they are not number settings.
    auto add = [&settings](const auto& table) {
        for (const Setting* setting : table)
            if (setting->kind != Setting::Kind::Switch)
                settings.push_back(setting);
    };
    add(Output::Settings::all);
    add(Recording::Settings::all);
    add(Tracking::Settings::all);
    add(Tracker::Settings::all);
    add(TermCriteria::Settings::all);
    add(Threshold::Settings::all);
    add(Erode::Settings::all);
    add(Dilate::Settings::all);
    add(Canny::Settings::all);
    // The loop below indexes settings with the positions of all, so a difference in length has to
    // stop the test here.
    ASSERT_EQ(settings.size(), all.size());
    for (std::size_t k = 0; k < all.size(); ++k) {
        // Compares addresses, so an entry must point to the very descriptor in the stage's table,
        // not to an equal one.
        EXPECT_EQ(all[k].setting, settings[k]) << all[k];
        EXPECT_EQ(all[k].get(), all[k].setting->byDefault) << all[k];
    }
}

} // namespace
