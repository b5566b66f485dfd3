#include "process/TermCriteria.h"

#include <boost/archive/polymorphic_binary_iarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <boost/serialization/nvp.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct NamedKind {
    int type;
    const char* name;
};

class TermCriteriaNames : public testing::TestWithParam<NamedKind> {};

TEST_P(TermCriteriaNames, KindAndNameMapBothWays) {
    std::string name = "unchanged";
    ASSERT_TRUE(TermCriteria::typeName(GetParam().type, name));
    EXPECT_EQ(name, GetParam().name);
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
    for (const TermCriteria* other : {&copy, static_cast<const TermCriteria*>(&assigned)}) {
        EXPECT_NE(&other->get(), &original.get());
        EXPECT_EQ(other->getType(), 3);
        EXPECT_EQ(other->getMaxIterations(), 20);
        EXPECT_EQ(other->getEpsilon(), 0.03);
    }
    assigned = assigned;
    EXPECT_EQ(assigned.getMaxIterations(), 20);
}

std::vector<std::string> childNames(const boost::property_tree::ptree& tree) {
    std::vector<std::string> names;
    for (const auto& child : tree)
        if (child.first != "<xmlattr>")
            names.push_back(child.first);
    return names;
}

TEST(TermCriteriaTest, PersistentFormHoldsTypeIterationsAndEpsilonInThisOrder) {
    std::stringstream stream;
    {
        const TermCriteria criteria(2, 40, 0.25);
        boost::archive::polymorphic_xml_oarchive archive(stream);
        archive << boost::serialization::make_nvp("TermCriteria", criteria);
    }
    boost::property_tree::ptree tree;
    boost::property_tree::read_xml(stream, tree);
    const auto& item = tree.get_child("boost_serialization.TermCriteria");
    EXPECT_EQ(childNames(item), (std::vector<std::string>{"Type", "MaxIterations", "Epsilon"}));
    EXPECT_EQ(item.get<int>("Type"), 2);
    EXPECT_EQ(item.get<int>("MaxIterations"), 40);
    EXPECT_EQ(item.get<double>("Epsilon"), 0.25);
}

template <class Archives> class TermCriteriaRoundTrip : public testing::Test {};

template <class Out, class In> struct ArchivePair {
    using OArchive = Out;
    using IArchive = In;
};

using ArchiveKinds = testing::Types<
    ArchivePair<boost::archive::polymorphic_xml_oarchive, boost::archive::polymorphic_xml_iarchive>,
    ArchivePair<boost::archive::polymorphic_text_oarchive,
                boost::archive::polymorphic_text_iarchive>,
    ArchivePair<boost::archive::polymorphic_binary_oarchive,
                boost::archive::polymorphic_binary_iarchive>>;
TYPED_TEST_SUITE(TermCriteriaRoundTrip, ArchiveKinds);

TYPED_TEST(TermCriteriaRoundTrip, ReadingGivesTheValuesWritten) {
    std::stringstream stream;
    {
        const TermCriteria criteria(1, 123, 0.0071);
        typename TypeParam::OArchive archive(stream);
        archive << boost::serialization::make_nvp("TermCriteria", criteria);
    }
    TermCriteria read(3, 20, 0.03);
    {
        typename TypeParam::IArchive archive(stream);
        archive >> boost::serialization::make_nvp("TermCriteria", read);
    }
    EXPECT_EQ(read.getType(), 1);
    EXPECT_EQ(read.getMaxIterations(), 123);
    EXPECT_EQ(read.getEpsilon(), 0.0071);
}

} // namespace
