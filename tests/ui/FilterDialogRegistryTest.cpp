/*
 * Checks the table that links kinds of filter to the dialogs that edit them, taking the filters
 * from FilterRegistry and the dialogs from FilterDialogRegistry. A dialog reaches its filter
 * through a callback, so a test can decide which filter, if any, it finds when its action runs.
 * Effects are read in two places: the filter's serialized text, compared before and after, and the
 * host's count of processed frames.
 */
#include "ui/dialogs/FilterDialogRegistry.h"

#include "ArchiveTesting.h"
#include "TestHost.h"
#include "process/filters/Filter.h"
#include "process/filters/FilterRegistry.h"
#include "ui/dialogs/Dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Turns the filter's state into XML text, so that two states compare as strings without the test
// knowing the settings of the kind.
std::string savedForm(const Filter& filter) {
    return archive_testing::write(archive_testing::Kind::Xml,
                                  [&](boost::archive::polymorphic_oarchive& archive) {
                                      // Boost has to know the derived classes before one is saved
                                      // through a base pointer; it throws for an unregistered one.
                                      FilterRegistry::registerKinds(archive);
                                      const Filter* pointer = &filter;
                                      archive << boost::serialization::make_nvp("Filter", pointer);
                                  });
}

// Runs the dialog's action at once, as its timer would.
void apply(const Dialog& dialog) {
    // The clone is owned here and deleted after its single run, without waiting for the dialog's
    // delay.
    const std::unique_ptr<Dialog::Action> action(dialog.getAction()->clone());
    action->execute();
}

} // namespace

TEST(FilterDialogRegistryTest, EveryRegisteredKindHasOneDialogEntry) {
    for (const FilterRegistry::Kind& kind : FilterRegistry::kinds()) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<Filter> filter = kind.make();
        // Counting over the whole table shows up a duplicate, which a non-null result of find
        // would not.
        int entries = 0;
        for (const FilterDialogRegistry::Entry& entry : FilterDialogRegistry::entries())
            entries += entry.type == std::type_index(typeid(*filter)) ? 1 : 0;
        EXPECT_EQ(entries, 1);
        EXPECT_NE(FilterDialogRegistry::find(*filter), nullptr);
    }
    // As long as no two kinds share a filter type, equal sizes also rule out an entry that belongs
    // to no kind.
    EXPECT_EQ(FilterDialogRegistry::entries().size(), FilterRegistry::kinds().size());
}

TEST(FilterDialogRegistryTest, KindsWithSettingsGetAHiddenDialogTheOthersShareNone) {
    TestHost host;
    Names withDialog;
    for (const FilterRegistry::Kind& kind : FilterRegistry::kinds()) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<Filter> filter = kind.make();
        // The callback holds a reference to the local pointer; the filter is declared before the
        // dialog and so outlives it.
        const std::unique_ptr<Dialog> dialog = FilterDialogRegistry::makeDialog(
            *filter, [&filter] { return filter.get(); }, host.processing());
        EXPECT_EQ(dialog != nullptr, static_cast<bool>(FilterDialogRegistry::find(*filter)->make));
        if (!dialog)
            continue;
        withDialog.push_back(kind.name);
        EXPECT_FALSE(dialog->shown());
        EXPECT_FALSE(dialog->isApplyPending());
        ASSERT_NE(dialog->getAction(), nullptr);
        // The dialog shows the filter's values: applying it leaves them as they are, and has
        // the host process its frame again.
        const std::string before = savedForm(*filter);
        // The host serves all turns of the loop and its count is not reset here, so only the
        // difference counts.
        const int processed = host.processed;
        apply(*dialog);
        EXPECT_EQ(savedForm(*filter), before);
        EXPECT_EQ(host.processed, processed + 1);
    }
    // The names come in the order of FilterRegistry::kinds(), so reordering the kinds changes this
    // list too.
    EXPECT_EQ(withDialog, (Names{"Threshold", "Dilate", "Erode", "Canny"}));
}

TEST(FilterDialogRegistryTest, ADialogLeavesFiltersOfOtherKindsAndAMissingFilterAlone) {
    TestHost host;
    const auto& kinds = FilterRegistry::kinds();
    for (std::size_t index = 0; index < kinds.size(); ++index) {
        SCOPED_TRACE(kinds[index].name);
        const std::unique_ptr<Filter> filter = kinds[index].make();
        // The next kind, wrapping round at the end: of five kinds, index 4 is paired with (4 + 1)
        // % 5 = 0. The two differ only if there are at least two kinds.
        std::unique_ptr<Filter> other = kinds[(index + 1) % kinds.size()].make();
        Filter* target = other.get();
        // Captured by reference, so that the same dialog finds no filter once target is set to
        // null below.
        const std::unique_ptr<Dialog> dialog = FilterDialogRegistry::makeDialog(
            *filter, [&target] { return target; }, host.processing());
        if (!dialog)
            continue;
        const std::string before = savedForm(*other);
        apply(*dialog);
        EXPECT_EQ(savedForm(*other), before);
        target = nullptr;
        apply(*dialog);
        // Both applies reach the host although neither changed a filter. The count is then cleared
        // for the next kind that has a dialog.
        EXPECT_EQ(host.processed, 2);
        host.processed = 0;
    }
}
