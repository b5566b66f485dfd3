#include "ui/dialogs/FilterDialogRegistry.h"

#include "process/filters/Canny.h"
#include "process/filters/Denoise.h"
#include "process/filters/Dilate.h"
#include "process/filters/DoNothing.h"
#include "process/filters/Erode.h"
#include "process/filters/Threshold.h"
#include "ui/dialogs/CannyDialog.h"
#include "ui/dialogs/DilateDialog.h"
#include "ui/dialogs/ErodeDialog.h"
#include "ui/dialogs/ThresholdDialog.h"
#include "ui/editors/StageUpdate.h"

#include <string>
#include <typeinfo>
#include <utility>

namespace {

void showThreshold(ThresholdDialog& dialog, const Threshold& filter) {
    dialog.setThreshold(filter.threshold);
    std::string label;
    for (int type = 0; Threshold::typeName(type, label); ++type)
        dialog.addType(label);
    label.clear();
    Threshold::typeName(filter.type, label);
    dialog.selectType(label);
}

void takeThreshold(const ThresholdDialog& dialog, Threshold& filter) {
    filter.setThreshold(dialog.getThreshold());
    // A type the table does not know (or none selected) leaves the type as it is.
    Threshold::typeFromName(dialog.getType(), filter.type);
}

void showCanny(CannyDialog& dialog, const Canny& filter) {
    dialog.setThreshold1(filter.threshold1);
    dialog.setThreshold2(filter.threshold2);
    std::string label;
    for (int size : {3, 5, 7})
        if (Canny::apertureName(size, label))
            dialog.addApertureSize(label);
    label.clear();
    Canny::apertureName(filter.apertureSize, label);
    dialog.selectApertureSize(label);
}

void takeCanny(const CannyDialog& dialog, Canny& filter) {
    filter.setThreshold1(dialog.getThreshold1());
    filter.setThreshold2(dialog.getThreshold2());
    Canny::apertureFromName(dialog.getApertureSize(), filter.apertureSize);
}

// The erosion and the dilation: a count of iterations in an IterationsDialog.
template <class Shown, class Kind> void showIterations(Shown& dialog, const Kind& filter) {
    dialog.setIterations(filter.iterations);
}

template <class Shown, class Kind> void takeIterations(const Shown& dialog, Kind& filter) {
    filter.setIterations(static_cast<unsigned>(dialog.getIterations()));
}

// The entry of a kind with settings, shown in a dialog of class Shown by show and carried into
// the filter by take. Loading the values runs the widgets' callbacks like a user change; the
// apply that schedules is dropped, since the filter already holds those values.
template <class Kind, class Shown>
FilterDialogRegistry::Entry withDialog(void (*show)(Shown&, const Kind&),
                                       void (*take)(const Shown&, Kind&)) {
    auto make = [show, take](const Filter& filter, FilterDialogRegistry::Target target,
                             std::function<void()> processImage) {
        auto dialog = std::make_unique<Shown>();
        Shown* shown = dialog.get();
        dialog->addAction(StageUpdate(std::move(processImage), [shown, take, target] {
            if (auto* into = dynamic_cast<Kind*>(target()))
                take(*shown, *into);
        }));
        show(*dialog, dynamic_cast<const Kind&>(filter));
        dialog->cancelApply();
        return std::unique_ptr<Dialog>(std::move(dialog));
    };
    return {typeid(Kind), make};
}

// The entry of a kind without settings: its slot's "Setup..." button stays inactive.
template <class Kind> FilterDialogRegistry::Entry noSettings() {
    return {typeid(Kind), nullptr};
}

} // namespace

const std::vector<FilterDialogRegistry::Entry>& FilterDialogRegistry::entries() {
    static const std::vector<Entry> all{
        noSettings<DoNothing>(),
        withDialog<Threshold, ThresholdDialog>(showThreshold, takeThreshold),
        noSettings<Denoise>(),
        withDialog<Dilate, DilateDialog>(showIterations, takeIterations),
        withDialog<Erode, ErodeDialog>(showIterations, takeIterations),
        withDialog<Canny, CannyDialog>(showCanny, takeCanny),
    };
    return all;
}

const FilterDialogRegistry::Entry* FilterDialogRegistry::find(const Filter& filter) {
    const std::type_index type(typeid(filter));
    for (const Entry& entry : entries())
        if (entry.type == type)
            return &entry;
    return nullptr;
}

std::unique_ptr<Dialog> FilterDialogRegistry::makeDialog(const Filter& filter, Target target,
                                                         std::function<void()> processImage) {
    const Entry* entry = find(filter);
    if (!entry || !entry->make)
        return nullptr;
    return entry->make(filter, std::move(target), std::move(processImage));
}
