/*
 * Checks TermCriteria, which holds the stop conditions of an iterative search: its kind numbers
 * and their names, its copies and its saved form. Kind 1 limits the iterations, 2 the epsilon and
 * 3 both. The name functions report success by their return value and write the result to their
 * second argument, which a failure leaves alone. Saving and loading go through the archive_testing
 * helpers.
 */
#include "process/tracking/TermCriteria.h"

#include "ArchiveTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using archive_testing::Kind;

struct NamedKind {
    int type;
    const char* name;
};

class TermCriteriaNames : public testing::TestWithParam<NamedKind> {};

TEST_P(TermCriteriaNames, KindAndNameMapBothWays) {
    std::string name = "unchanged";
    ASSERT_TRUE(TermCriteria::typeName(GetParam().type, name));
    EXPECT_EQ(name, GetParam().name);
    // -1 is no kind, so a call that returned true without writing would show in the comparison.
    int type = -1;
    ASSERT_TRUE(TermCriteria::typeFromName(GetParam().name, type));
    EXPECT_EQ(type, GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, TermCriteriaNames,
                         testing::Values(NamedKind{1, "Limit Iterations"},
                                         NamedKind{2, "Limit Epsilon"},
                                         NamedKind{3, "Limit Both"}));

TEST(TermCriteriaTest, UnknownKindHasNoNameAndLeavesTheStringAlone) {
    for (int type : {0, 4, -1}) {
        std::string name = "unchanged";
        EXPECT_FALSE(TermCriteria::typeName(type, name)) << type;
        EXPECT_EQ(name, "unchanged");
    }
}

TEST(TermCriteriaTest, NamesMatchExactlyAndCaseSensitively) {
    for (const char* name : {"limit both", "Limit Both ", "Limit", ""}) {
        int type = 7;
        EXPECT_FALSE(TermCriteria::typeFromName(name, type)) << name;
        EXPECT_EQ(type, 7);
    }
}

TEST(TermCriteriaTest, TheLibraryRecordHoldsTheValues) {
    const TermCriteria criteria(3, 20, 0.03);
    // The kinds are bit flags: COUNT is 1 and EPS is 2, so 3 is both.
    EXPECT_EQ(criteria.get().type, cv::TermCriteria::COUNT | cv::TermCriteria::EPS);
    EXPECT_EQ(criteria.get().maxCount, 20);
    EXPECT_EQ(criteria.get().epsilon, 0.03);
    EXPECT_EQ(criteria.getType(), 3);
    EXPECT_EQ(criteria.getMaxIterations(), 20);
    EXPECT_EQ(criteria.getEpsilon(), 0.03);
}

TEST(TermCriteriaTest, CopiesAreDeep) {
    TermCriteria original(3, 20, 0.03);
    const TermCriteria copy(original);
    TermCriteria assigned(1, 5, 0.5);
    assigned = original;
    original.setType(1);
    original.setMaxIterations(99);
    original.setEpsilon(0.5);
    // An initializer list needs one element type; the cast gives &assigned the const that &copy
    // has already.
    for (const TermCriteria* other : {&copy, static_cast<const TermCriteria*>(&assigned)}) {
        // Different addresses show that each object has its own library record, which the changes
        // to original cannot reach.
        EXPECT_NE(&other->get(), &original.get());
        EXPECT_EQ(other->getType(), 3);
        EXPECT_EQ(other->getMaxIterations(), 20);
        EXPECT_EQ(other->getEpsilon(), 0.03);
    }
    // Self-assignment must not release or overwrite the values before they are copied.
    assigned = assigned;
    EXPECT_EQ(assigned.getMaxIterations(), 20);
}

TEST(TermCriteriaTest, PersistentFormHoldsTypeIterationsAndEpsilonInThisOrder) {
    const TermCriteria criteria(2, 40, 0.25);
    const auto tree =
        archive_testing::parseXml(archive_testing::save(Kind::Xml, "TermCriteria", criteria));
    const auto& item = tree.get_child("boost_serialization.TermCriteria");
    // Boost archives are read in the order of writing, so a change of this order breaks files
    // saved before.
    EXPECT_EQ(archive_testing::childNames(item),
              (std::vector<std::string>{"Type", "MaxIterations", "Epsilon"}));
    EXPECT_EQ(item.get<int>("Type"), 2);
    EXPECT_EQ(item.get<int>("MaxIterations"), 40);
    EXPECT_EQ(item.get<double>("Epsilon"), 0.25);
}

class TermCriteriaRoundTrip : public testing::TestWithParam<Kind> {};

TEST_P(TermCriteriaRoundTrip, ReadingGivesTheValuesWritten) {
    // Starts with values that all differ from the written ones, so that a field left unread is
    // noticed.
    TermCriteria read(3, 20, 0.03);
    archive_testing::roundTrip(GetParam(), "TermCriteria", TermCriteria(1, 123, 0.0071), read);
    EXPECT_EQ(read.getType(), 1);
    EXPECT_EQ(read.getMaxIterations(), 123);
    EXPECT_EQ(read.getEpsilon(), 0.0071);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TermCriteriaRoundTrip, testing::ValuesIn(archive_testing::allKinds),
                         archive_testing::kindName);

} // namespace
