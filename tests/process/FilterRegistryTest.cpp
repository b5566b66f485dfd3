/*
 * Checks the registry's list of filter kinds and what archives make of it. saveFilter and
 * loadFilter both register the kinds before they touch the filter pointer, because the archive
 * identifies the class behind a base pointer by its registration number. The tests fix the order
 * of the kinds, require a distinct name and class from each factory, and save, load and save again
 * to compare settings in each archive kind.
 */
#include "process/filters/FilterRegistry.h"
#include "process/filters/Filter.h"

#include "ArchiveTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using archive_testing::Kind;
using Names = std::vector<std::string>;

// Writes the filter through a pointer to its base, as a preparation slot stores it, after the
// registry's kinds are registered.
std::string saveFilter(Kind kind, const Filter& filter) {
    return archive_testing::write(kind, [&](boost::archive::polymorphic_oarchive& archive) {
        FilterRegistry::registerKinds(archive);
        // make_nvp takes its value by reference, so the address needs a named variable.
        const Filter* pointer = &filter;
        archive << boost::serialization::make_nvp("Filter", pointer);
    });
}

// The archive creates the object of the stored class and sets pointer to it; the returned
// unique_ptr becomes its owner.
std::unique_ptr<Filter> loadFilter(Kind kind, const std::string& data) {
    Filter* pointer = nullptr;
    archive_testing::read(kind, data, [&](boost::archive::polymorphic_iarchive& archive) {
        FilterRegistry::registerKinds(archive);
        archive >> boost::serialization::make_nvp("Filter", pointer);
    });
    return std::unique_ptr<Filter>(pointer);
}

class FilterKindForms : public testing::TestWithParam<Kind> {};

} // namespace

TEST(FilterRegistryTest, KindsKeepTheOrderThatFixesTheirStoredClassNumbers) {
    Names names;
    for (const FilterRegistry::Kind& kind : FilterRegistry::kinds())
        names.push_back(kind.name);
    // A kind inserted before "Dilate" would move Dilate from number 3 to 4, and archives stored
    // earlier would then load as another class.
    EXPECT_EQ(names, (Names{"No Filter", "Threshold", "Low-Pass", "Dilate", "Erode", "Canny"}));

    // Registered first, the kinds take the class numbers 0, 1, ... in the registry's order.
    for (std::size_t index = 0; index < FilterRegistry::kinds().size(); ++index) {
        const FilterRegistry::Kind& kind = FilterRegistry::kinds()[index];
        SCOPED_TRACE(kind.name);
        // Each kind is saved into an archive of its own, so its number comes from the registration
        // and not from filters saved before it.
        const auto elements = archive_testing::xmlElements(saveFilter(Kind::Xml, *kind.make()));
        EXPECT_EQ(archive_testing::find(elements, "Filter").attributes["class_id"],
                  std::to_string(index));
    }
}

TEST(FilterRegistryTest, EachKindMakesAFilterOfItsOwnNameAndClass) {
    std::set<std::string> names;
    std::set<std::string> classes;
    for (const FilterRegistry::Kind& kind : FilterRegistry::kinds()) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<Filter> filter = kind.make();
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->getName(), kind.name);
        EXPECT_TRUE(names.insert(kind.name).second);
        // typeid of the dereferenced pointer gives the class made, so two entries that make the
        // same class fail here.
        EXPECT_TRUE(classes.insert(typeid(*filter).name()).second);
    }
}

TEST_P(FilterKindForms, EveryKindLoadsAsTheSameKindWithTheSameSettings) {
    for (const FilterRegistry::Kind& kind : FilterRegistry::kinds()) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<Filter> original = kind.make();
        const std::string saved = saveFilter(GetParam(), *original);
        const std::unique_ptr<Filter> loaded = loadFilter(GetParam(), saved);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(typeid(*loaded), typeid(*original));
        EXPECT_EQ(loaded->getName(), kind.name);
        EXPECT_EQ(loaded->reach(), original->reach());
        // Every setting is in the stored form, so the same form again means the same settings.
        EXPECT_EQ(saveFilter(GetParam(), *loaded), saved);
    }
}

INSTANTIATE_TEST_SUITE_P(FilterRegistryTest, FilterKindForms,
                         testing::ValuesIn(archive_testing::allKinds), archive_testing::kindName);
