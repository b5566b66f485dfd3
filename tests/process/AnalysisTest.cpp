/*
 * Checks the default values of an Analysis, the limits its setters keep, and its storage in the
 * archives of each tested kind. One helper builds an analysis with many settings changed, which
 * serves as the state that refused calls and failed loads must leave alone. Two more helpers work
 * as a pair: one writes the stored items by hand with arbitrary numbers, the other passes them
 * straight to serialize. This lets the loading tests present numbers that the setters would
 * refuse.
 */
#include "process/records/Analysis.h"

#include "ArchiveTesting.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using archive_testing::Kind;

// The switch for derivatives, the window, the order and the strain unit all differ from the
// defaults tested below, so a setting lost in a round trip shows up in the comparison.
Analysis fullAnalysis() {
    Analysis analysis;
    analysis.addMeasure(Measure(Measure::Kind::Distance, 1, 2));
    analysis.addMeasure(Measure(Measure::Kind::Strain, 2, 3, 0, 40.0));
    analysis.addMeasure(Measure(Measure::Kind::Angle, 1, 2, 3));
    analysis.addMeasure(Measure(Measure::Kind::Inclination, 4, 1));
    analysis.setDerivativesEnabled(true);
    analysis.setSmoothing(11, 3);
    analysis.setStrainUnit(Measure::StrainUnit::Percent);
    analysis.setMatchesShown(true);
    return analysis;
}

TEST(AnalysisTest, StartsWithoutMeasuresAndTheSmoothingsDefaults) {
    const Analysis analysis;
    EXPECT_TRUE(analysis.getMeasures().empty());
    EXPECT_FALSE(analysis.areDerivativesEnabled());
    EXPECT_EQ(analysis.getWindow(), 7u);
    EXPECT_EQ(analysis.getOrder(), 2u);
    EXPECT_EQ(analysis.getStrainUnit(), Measure::StrainUnit::Microstrain);
}

TEST(AnalysisTest, SettersRefuseValuesOutOfRangeAndKeepTheOldOnes) {
    Analysis analysis = fullAnalysis();
    const Analysis before = analysis;
    // 8 is even, and in the next call the order 5 is not below the window 5. Index 4 is one past
    // the last of the four measures.
    EXPECT_THROW(analysis.setSmoothing(8, 2), std::invalid_argument);
    EXPECT_THROW(analysis.setSmoothing(5, 5), std::invalid_argument);
    EXPECT_THROW(analysis.removeMeasure(4), std::out_of_range);
    EXPECT_EQ(analysis, before);

    // Filling the list to exactly the limit is accepted; the next single measure is the first one
    // too many.
    std::vector<Measure> many(Analysis::maxMeasures);
    analysis.setMeasures(many);
    try {
        analysis.addMeasure(Measure());
        ADD_FAILURE();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Analysis - Too many measures");
    }
    // One measure over the limit makes setMeasures refuse the whole list, so the size checked next
    // is still that of the list set before.
    many.push_back(Measure());
    EXPECT_THROW(analysis.setMeasures(many), std::invalid_argument);
    EXPECT_EQ(analysis.getMeasures().size(), Analysis::maxMeasures);

    analysis = fullAnalysis();
    // Removing index 1 takes out the strain measure and moves the angle from index 2 to 1.
    analysis.removeMeasure(1);
    ASSERT_EQ(analysis.getMeasures().size(), 3u);
    EXPECT_EQ(analysis.getMeasures()[1], Measure(Measure::Kind::Angle, 1, 2, 3));
}

class AnalysisArchiveTest : public testing::TestWithParam<Kind> {};

TEST_P(AnalysisArchiveTest, RoundTrip) {
    for (const Analysis& saved : {Analysis(), fullAnalysis()}) {
        Analysis loaded;
        // A measure that neither saved analysis holds: loading has to replace the list, not append
        // to it, and has to empty it when the saved one is empty.
        loaded.addMeasure(Measure(Measure::Kind::Angle, 9, 8, 7));
        archive_testing::roundTrip(GetParam(), "Analysis", saved, loaded);
        EXPECT_EQ(loaded, saved);
    }
}

// The items of an analysis as serialize writes them, with any numbers; each measure is P1-P2
// distance.
std::string storedAnalysis(Kind kind, unsigned count, unsigned measures, unsigned char derivatives,
                           unsigned window, unsigned order, unsigned unit,
                           unsigned char matches = 0) {
    return archive_testing::write(kind, [&](boost::archive::polymorphic_oarchive& archive) {
        using boost::serialization::make_nvp;
        // The count is written apart from the number of measures that follow, so a case can claim
        // 4000000000 measures and write none.
        archive << make_nvp("MeasureCount", count);
        for (unsigned k = 0; k < measures; ++k) {
            Measure measure;
            archive << make_nvp("Measure", measure);
        }
        // The order of these items has to follow the order in which serialize reads them.
        archive << make_nvp("Derivatives", derivatives) << make_nvp("Window", window)
                << make_nvp("Order", order) << make_nvp("StrainUnit", unit)
                << make_nvp("Matches", matches);
    });
}

// Calls serialize directly with version 0, so the stored form needs just the items and nothing
// around them. An exception from serialize is left to the caller.
void loadInto(Kind kind, const std::string& stored, Analysis& analysis) {
    archive_testing::read(kind, stored, [&](boost::archive::polymorphic_iarchive& archive) {
        analysis.serialize(archive, 0);
    });
}

// Guards the helper itself: if its items no longer matched what serialize reads, the refusals
// tested below could come from the wrong cause. Unit 1 has to load as Percent.
TEST_P(AnalysisArchiveTest, StoredItemsMatchTheFormTheTestWrites) {
    Analysis loaded;
    loadInto(GetParam(), storedAnalysis(GetParam(), 2, 2, 1, 9, 4, 1, 1), loaded);
    Analysis expected;
    expected.setMeasures({Measure(), Measure()});
    expected.setDerivativesEnabled(true);
    expected.setSmoothing(9, 4);
    expected.setStrainUnit(Measure::StrainUnit::Percent);
    expected.setMatchesShown(true);
    EXPECT_EQ(loaded, expected);
}

TEST_P(AnalysisArchiveTest, LoadingRefusesNumbersAndCountsOutOfRange) {
    // Window 1 with order 1 breaks both rules, yet the message names the window, so the window is
    // checked before the order. Order 3 passes with window 11 but not with window 3: its limit
    // depends on the window.
    struct Case {
        unsigned count, measures;
        unsigned char derivatives;
        unsigned window, order, unit;
        const char* text;
    };
    // A count above the limit is refused before a single measure is read, so none is written.
    const Case cases[] = {
        {65, 0, 0, 7, 2, 0, "Analysis::serialize - MeasureCount out of range"},
        {4000000000u, 0, 0, 7, 2, 0, "Analysis::serialize - MeasureCount out of range"},
        {1, 1, 2, 7, 2, 0, "Analysis::serialize - Derivatives out of range"},
        {1, 1, 0, 1, 1, 0, "Analysis::serialize - Window out of range"},
        {1, 1, 0, 53, 2, 0, "Analysis::serialize - Window out of range"},
        {1, 1, 0, 8, 2, 0, "Analysis::serialize - Window out of range"},
        {0, 0, 0, 7, 0, 0, "Analysis::serialize - Order out of range"},
        {0, 0, 0, 7, 6, 0, "Analysis::serialize - Order out of range"},
        {0, 0, 0, 3, 3, 0, "Analysis::serialize - Order out of range"},
        {0, 0, 0, 7, 2, 2, "Analysis::serialize - StrainUnit out of range"},
    };
    // A switch stored as anything but 0 or 1.
    try {
        // Tested apart from the table, whose cases have no field for this switch. The other items
        // are valid, so loading gets as far as the last one.
        Analysis analysis = fullAnalysis();
        loadInto(GetParam(), storedAnalysis(GetParam(), 0, 0, 0, 7, 2, 0, 2), analysis);
        ADD_FAILURE() << "Matches 2 loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Analysis::serialize - Matches out of range");
    }
    for (const Case& c : cases) {
        Analysis analysis = fullAnalysis();
        try {
            loadInto(GetParam(),
                     storedAnalysis(GetParam(), c.count, c.measures, c.derivatives, c.window,
                                    c.order, c.unit),
                     analysis);
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
        // A failed load must change nothing, even where a measure was already read before the bad
        // number came up.
        EXPECT_EQ(analysis, fullAnalysis());
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, AnalysisArchiveTest,
                         testing::ValuesIn(archive_testing::allKinds), archive_testing::kindName);

} // namespace
