/*
 * Keeps the set-up dialog and the dialogs of the filters with parameters in step with the
 * preparation stage. followTheStage() runs first in show() and frameShown(): when the stage's
 * filter generation differs from the one remembered, it makes the filter dialogs again and refills
 * the set-up dialog. Values go from the stage into the dialog by selectChannel() and
 * selectStageFilters(), and come back through apply(), which a StageUpdate runs before the chain.
 */
#include "ui/editors/PreparationEditor.h"

#include "imaging/Image.h"
#include "process/filters/Preparation.h"
#include "ui/dialogs/FilterDialogRegistry.h"
#include "ui/dialogs/PreparationDialog.h"
#include "ui/editors/StageUpdate.h"

#include <FL/Fl_Choice.H>

#include <stdexcept>
#include <vector>

// The loops here use the editor's count to index the stage's slots.
static_assert(PreparationEditor::slots == Preparation::slots);

namespace {

// Whether the choice lists exactly the frame's channel names, each once, in index order.
bool listsChannelsOf(const Fl_Choice& choice, const Image& image) {
    const Fl_Menu_Item* items = choice.menu();
    // FLTK's size() counts the terminating item too, and is 0 without a menu.
    const int listed = choice.size() > 0 ? choice.size() - 1 : 0;
    int matched = 0;
    if (!image.getChannelSequence().empty()) {
        const unsigned count = static_cast<unsigned>(image.getNChannels());
        // The index runs up to and including count, so a count of 3 gives four names to compare.
        for (unsigned index = 0; index <= count; ++index) {
            const std::string name = image.GetChannel(index);
            bool earlier = false;
            // A name that came before has no item of its own: the names A, B, A match a menu of A,
            // B.
            for (int item = 0; item < matched; ++item)
                earlier = earlier || (items[item].label() && name == items[item].label());
            if (earlier)
                continue;
            // Testing matched against listed first keeps items from being read past the last
            // listed one, or at all when there is no menu.
            if (matched == listed || !items[matched].label() || name != items[matched].label())
                return false;
            ++matched;
        }
    }
    return matched == listed;
}

void listChannels(PreparationDialog& dialog, const Image& image) {
    if (listsChannelsOf(dialog.getChannelChoice(), image))
        return;
    dialog.clearChannels();
    if (image.getChannelSequence().empty())
        return;
    const unsigned count = static_cast<unsigned>(image.getNChannels());
    for (unsigned index = 0; index <= count; ++index)
        dialog.addChannel(image.GetChannel(index));
}

// "No Filter" in every slot, and the filters a new stage selects ("Default").
std::vector<PreparationDialog::Preset> presets() {
    // A newly made stage tells its own default filters, so the preset follows them.
    const Preparation defaults;
    PreparationDialog::Preset none{"No Filter", {}};
    PreparationDialog::Preset byDefault{"Default", {}};
    for (int slot = 0; slot < PreparationDialog::slots; ++slot) {
        none.filters[slot] = "No Filter";
        byDefault.filters[slot] = defaults.getFilterKey(slot);
    }
    return {none, byDefault};
}

} // namespace

PreparationEditor::PreparationEditor(Preparation& preparation, const Image& currentFrame,
                                     std::function<void()> processImage)
    : preparation(preparation), currentFrame(currentFrame), processImage(std::move(processImage)) {
    makeFilterDialogs();
}

PreparationEditor::~PreparationEditor() {
    // Explicit, so that the order does not hang on the order in which the members are declared.
    dialog.reset();
}

Dialog* PreparationEditor::findFilterDialog(int slot, const std::string& name) const {
    if (slot < 0 || slot >= slots)
        throw std::out_of_range("PreparationEditor::findFilterDialog - Invalid slot");
    const auto item = filterDialogs[slot].find(name);
    return item == filterDialogs[slot].end() ? nullptr : item->second.get();
}

void PreparationEditor::makeFilterDialogs() {
    // Set before the loop, because makeFilterDialog() hands this number to each dialog's action;
    // with the old number currentFilter() would return null for the new filters.
    generation = preparation.getFilterGeneration();
    for (int slot = 0; slot < slots; ++slot) {
        filterDialogs[slot].clear();
        for (const std::string& name : preparation.getFilterNames(slot))
            if (std::unique_ptr<Dialog> made = makeFilterDialog(slot, name))
                filterDialogs[slot].emplace(name, std::move(made));
    }
}

Filter* PreparationEditor::currentFilter(int slot, const std::string& name,
                                         unsigned madeFor) const {
    // A filter read later may have the same slot and name, so the generation decides whether the
    // dialog still belongs to it.
    if (preparation.getFilterGeneration() != madeFor)
        return nullptr;
    return preparation.findFilter(slot, name);
}

// The dialog of the filter's kind (FilterDialogRegistry), created hidden and showing the
// filter's values. Its action finds its filter by slot and name when it runs, and leaves alone
// filters the stage has read since the dialog was made.
std::unique_ptr<Dialog> PreparationEditor::makeFilterDialog(int slot, const std::string& name) {
    const Filter* filter = preparation.findFilter(slot, name);
    if (!filter)
        return nullptr;
    // Captured by value, as the member changes when the dialogs are made again.
    const unsigned madeFor = generation;
    return FilterDialogRegistry::makeDialog(
        *filter, [this, slot, name, madeFor] { return currentFilter(slot, name, madeFor); },
        processImage);
}

void PreparationEditor::loadDialogFilters() {
    for (int slot = 0; slot < slots; ++slot)
        for (const std::string& name : preparation.getFilterNames(slot))
            dialog->addFilter(slot, name, findFilterDialog(slot, name));
}

void PreparationEditor::selectStageFilters() {
    for (int slot = 0; slot < slots; ++slot)
        dialog->selectFilter(slot, preparation.getFilterKey(slot));
}

void PreparationEditor::followTheStage() {
    if (preparation.getFilterGeneration() == generation)
        return;
    // The set-up dialog's filter items carry the dialogs about to be deleted.
    if (dialog)
        dialog->clearFilters();
    // Done even without a set-up dialog, since the filter dialogs exist from construction.
    makeFilterDialogs();
    if (!dialog)
        return;
    loadDialogFilters();
    dialog->selectChannel(preparation.getChannel());
    selectStageFilters();
    // The dialog now shows what the stage holds; nothing is left to apply.
    dialog->cancelApply();
}

void PreparationEditor::show() {
    followTheStage();
    if (!dialog) {
        dialog = std::make_unique<PreparationDialog>(preparation.getName());
        dialog->setPresets(presets());
        // followTheStage() fills only an existing dialog, so a new one is filled here.
        loadDialogFilters();
        dialog->addAction(StageUpdate(processImage, [this] { apply(); }));
    }
    if (currentFrame.hasData() && !currentFrame.getChannelSequence().empty())
        for (unsigned index = 0; index <= static_cast<unsigned>(currentFrame.getNChannels());
             ++index)
            dialog->addChannel(currentFrame.GetChannel(index));
    dialog->selectChannel(preparation.getChannel());
    selectStageFilters();
    dialog->show();
}

void PreparationEditor::frameShown(const Image& frame) {
    // Comes before the pending check: when the stage has new filters, it shows the stage's
    // selection and cancels an apply still waiting.
    followTheStage();
    // A choice the user has made in the dialog but that is not applied yet stays as it is.
    if (!dialog || dialog->isApplyPending())
        return;
    if (!frame.hasData()) {
        dialog->clearChannels();
        return;
    }
    listChannels(*dialog, frame);
    dialog->selectChannel(preparation.getChannel());
}

void PreparationEditor::apply() {
    const std::string name = dialog->getChannel();
    // An empty name leaves the stage's channel as it was.
    if (!name.empty())
        preparation.setChannel(name);
    for (int slot = 0; slot < slots; ++slot)
        preparation.selectFilter(slot, dialog->getFilter(slot));
}
