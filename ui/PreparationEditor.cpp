/*
 * Connects a preparation stage to its dialogs: one set-up dialog for the channel and the filter of
 * each slot, and a dialog for each filter with parameters. The filter dialogs are made at
 * construction, the set-up dialog at the first show(). User changes reach the stage through
 * StageUpdate actions, while show() and frameShown() carry the stage's state back into the
 * widgets. Both first call followTheStage(), which compares generation numbers and rebuilds the
 * dialogs once the stage holds other filters.
 */
#include "ui/PreparationEditor.h"

#include "imaging/Image.h"
#include "process/Canny.h"
#include "process/Dilate.h"
#include "process/Erode.h"
#include "process/Preparation.h"
#include "process/Threshold.h"
#include "ui/CannyDialog.h"
#include "ui/DilateDialog.h"
#include "ui/ErodeDialog.h"
#include "ui/PreparationDialog.h"
#include "ui/StageUpdate.h"
#include "ui/ThresholdDialog.h"

#include <FL/Fl_Choice.H>

#include <stdexcept>

// Slot loops here index both filterDialogs and the stage, so the two counts have to agree.
static_assert(PreparationEditor::slots == Preparation::slots);

namespace {

// Whether the choice lists exactly the frame's channel names, each once, in index order.
bool listsChannelsOf(const Fl_Choice& choice, const Image& image) {
    const Fl_Menu_Item* items = choice.menu();
    // The toolkit's size() counts the terminating item too: a menu of three entries gives 4, a
    // choice without a menu 0.
    const int listed = choice.size() > 0 ? choice.size() - 1 : 0;
    int matched = 0;
    if (!image.getChannelSequence().empty()) {
        const unsigned count = static_cast<unsigned>(image.getNChannels());
        // The end is inclusive, giving one name more than getNChannels(). listChannels() adds the
        // same range; if the two differed, the list would be rebuilt at every frame.
        for (unsigned index = 0; index <= count; ++index) {
            const std::string name = image.GetChannel(index);
            // A repeated name is expected in the choice only once: names A, B, A match a menu of
            // A, B.
            bool earlier = false;
            for (int item = 0; item < matched; ++item)
                earlier = earlier || (items[item].label() && name == items[item].label());
            if (earlier)
                continue;
            if (matched == listed || !items[matched].label() || name != items[matched].label())
                return false;
            ++matched;
        }
    }
    // Entries left over in the choice count as a difference, and an image without a channel
    // sequence matches only an empty list.
    return matched == listed;
}

// Leaves a matching list alone, so a stream of frames with the same channels does not rebuild the
// menu each time. The caller selects the channel afterwards, because a rebuild clears the list.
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

} // namespace

PreparationEditor::PreparationEditor(Preparation& preparation, const Image& currentFrame,
                                     std::function<void()> processImage)
    : preparation(preparation), currentFrame(currentFrame), processImage(std::move(processImage)) {
    makeFilterDialogs();
}

PreparationEditor::~PreparationEditor() {
    // The set-up dialog goes first, because its filter items point to dialogs that filterDialogs
    // owns.
    dialog.reset();
}

// Returns null for a filter without a dialog as well as for an unknown name. The dialog stays
// owned by filterDialogs and lasts until the next makeFilterDialogs().
Dialog* PreparationEditor::findFilterDialog(int slot, const std::string& name) const {
    if (slot < 0 || slot >= slots)
        throw std::out_of_range("PreparationEditor::findFilterDialog - Invalid slot");
    const auto item = filterDialogs[slot].find(name);
    return item == filterDialogs[slot].end() ? nullptr : item->second.get();
}

void PreparationEditor::makeFilterDialogs() {
    // Recorded before any dialog is made, since makeFilterDialog() copies it into each action.
    generation = preparation.getFilterGeneration();
    for (int slot = 0; slot < slots; ++slot) {
        // Deletes the slot's old dialogs, so nothing may still point to them; followTheStage()
        // clears the set-up dialog's items beforehand.
        filterDialogs[slot].clear();
        for (const std::string& name : preparation.getFilterNames(slot))
            if (std::unique_ptr<Dialog> made = makeFilterDialog(slot, name))
                filterDialogs[slot].emplace(name, std::move(made));
    }
}

// Looks the filter up at each call instead of keeping a pointer that a reload would leave
// dangling. The result is null when the stage's generation has moved past madeFor, when the name
// is gone or when the filter is of another kind; the actions then change nothing.
template <class Kind>
Kind* PreparationEditor::currentFilter(int slot, const std::string& name, unsigned madeFor) const {
    if (preparation.getFilterGeneration() != madeFor)
        return nullptr;
    return dynamic_cast<Kind*>(preparation.findFilter(slot, name));
}

// A dialog of a kind with parameters, created hidden, with the action that carries its values
// into the filter, showing the filter's values. Loading the values runs the widgets' callbacks
// like a user change; the apply that schedules is dropped, since the filter already holds those
// values. The action finds its filter by slot and name when it runs, and leaves alone filters
// the stage has read since the dialog was made.
std::unique_ptr<Dialog> PreparationEditor::makeFilterDialog(int slot, const std::string& name) {
    const Filter* filter = preparation.findFilter(slot, name);
    // A copy, because the actions must compare against the generation they were made for, while
    // the member moves on with each rebuild.
    const unsigned madeFor = generation;
    std::unique_ptr<Dialog> made;
    std::string label;
    if (const auto* threshold = dynamic_cast<const Threshold*>(filter)) {
        auto dialog = std::make_unique<ThresholdDialog>();
        // The action needs a plain pointer, as ownership passes to made further down.
        ThresholdDialog* shown = dialog.get();
        dialog->addAction(StageUpdate(processImage, [this, slot, name, madeFor, shown] {
            if (auto* target = currentFilter<Threshold>(slot, name, madeFor)) {
                target->threshold = shown->getThreshold();
                // A type the table does not know (or none selected) leaves the type as it is.
                Threshold::typeFromName(shown->getType(), target->type);
            }
        }));
        dialog->setThreshold(threshold->threshold);
        // Types are numbered from 0 without gaps, and the first number typeName() refuses ends the
        // list. The list is filled before selectType(), which picks from it.
        for (int type = 0; Threshold::typeName(type, label); ++type)
            dialog->addType(label);
        // Drops the text left over from listing, so that a type without a name does not select the
        // last one listed.
        label.clear();
        Threshold::typeName(threshold->type, label);
        dialog->selectType(label);
        made = std::move(dialog);
    } else if (const auto* canny = dynamic_cast<const Canny*>(filter)) {
        auto dialog = std::make_unique<CannyDialog>();
        CannyDialog* shown = dialog.get();
        dialog->addAction(StageUpdate(processImage, [this, slot, name, madeFor, shown] {
            if (auto* target = currentFilter<Canny>(slot, name, madeFor)) {
                target->threshold1 = shown->getThreshold1();
                target->threshold2 = shown->getThreshold2();
                Canny::apertureFromName(shown->getApertureSize(), target->apertureSize);
            }
        }));
        dialog->setThreshold1(canny->threshold1);
        dialog->setThreshold2(canny->threshold2);
        for (int size : {3, 5, 7})
            if (Canny::apertureName(size, label))
                dialog->addApertureSize(label);
        label.clear();
        Canny::apertureName(canny->apertureSize, label);
        dialog->selectApertureSize(label);
        made = std::move(dialog);
    } else if (const auto* erode = dynamic_cast<const Erode*>(filter)) {
        auto dialog = std::make_unique<ErodeDialog>();
        ErodeDialog* shown = dialog.get();
        dialog->addAction(StageUpdate(processImage, [this, slot, name, madeFor, shown] {
            if (auto* target = currentFilter<Erode>(slot, name, madeFor))
                target->iterations = static_cast<unsigned>(shown->getIterations());
        }));
        dialog->setIterations(erode->iterations);
        made = std::move(dialog);
    } else if (const auto* dilate = dynamic_cast<const Dilate*>(filter)) {
        auto dialog = std::make_unique<DilateDialog>();
        DilateDialog* shown = dialog.get();
        dialog->addAction(StageUpdate(processImage, [this, slot, name, madeFor, shown] {
            if (auto* target = currentFilter<Dilate>(slot, name, madeFor))
                target->iterations = static_cast<unsigned>(shown->getIterations());
        }));
        dialog->setIterations(dilate->iterations);
        made = std::move(dialog);
    }
    // Still null for a filter of none of these kinds; makeFilterDialogs() then stores no entry for
    // it.
    if (made)
        made->cancelApply();
    return made;
}

// Filters without a dialog are added too, with a null pointer, so that they can still be chosen.
void PreparationEditor::loadDialogFilters() {
    for (int slot = 0; slot < slots; ++slot)
        for (const std::string& name : preparation.getFilterNames(slot))
            dialog->addFilter(slot, name, findFilterDialog(slot, name));
}

// Needs the filter items loaded first, since it selects among them.
void PreparationEditor::selectStageFilters() {
    for (int slot = 0; slot < slots; ++slot)
        dialog->selectFilter(slot, preparation.getFilterKey(slot));
}

// Costs one comparison while the generation is unchanged, which matters because frameShown() comes
// through here with each frame.
void PreparationEditor::followTheStage() {
    if (preparation.getFilterGeneration() == generation)
        return;
    // The set-up dialog's filter items carry the dialogs about to be deleted.
    if (dialog)
        dialog->clearFilters();
    // Works even before the set-up dialog exists: the filter dialogs are then renewed alone, and
    // show() loads them later.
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
    // Made once and kept; later calls only refresh it. The filters are loaded before the action is
    // attached, so the action is not yet there while the lists fill.
    if (!dialog) {
        dialog = std::make_unique<PreparationDialog>(preparation.getName());
        loadDialogFilters();
        dialog->addAction(StageUpdate(processImage, [this] { apply(); }));
    }
    if (currentFrame.hasData() && !currentFrame.getChannelSequence().empty())
        for (unsigned index = 0; index <= static_cast<unsigned>(currentFrame.getNChannels());
             ++index)
            dialog->addChannel(currentFrame.GetChannel(index));
    // Read from the stage at each show, so a reopened dialog starts from the values in use.
    dialog->selectChannel(preparation.getChannel());
    selectStageFilters();
    dialog->show();
}

void PreparationEditor::frameShown(const Image& frame) {
    followTheStage();
    // A choice the user has made in the dialog but that is not applied yet stays as it is.
    if (!dialog || dialog->isApplyPending())
        return;
    if (!frame.hasData()) {
        dialog->clearChannels();
        return;
    }
    listChannels(*dialog, frame);
    // Repeated even when the list was left alone, since the stage's channel may have changed
    // without the dialog.
    dialog->selectChannel(preparation.getChannel());
}

// Runs as the set-up dialog's action, so dialog is set here. With no channel chosen the stage
// keeps its own, while the filter choice of each slot is always passed on.
void PreparationEditor::apply() {
    const std::string name = dialog->getChannel();
    if (!name.empty())
        preparation.setChannel(name);
    for (int slot = 0; slot < slots; ++slot)
        preparation.selectFilter(slot, dialog->getFilter(slot));
}
