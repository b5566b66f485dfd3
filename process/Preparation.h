#pragma once

#include "process/Process.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class Dialog;
class Filter;
class PreparationDialog;
struct FilterMap;

// Conditions every frame before the point is tracked in it. Each of three filter slots
// ("Filter 1" to "Filter 3") holds one filter of every kind, keyed by its display name, with its
// own parameters and, for the kinds with parameters, its own set-up dialog; one filter per slot
// is selected. Per frame the three selected filters are applied in slot order, in place, to the
// channel named by getChannel() when the frame has a channel of that name, and otherwise to the
// frame as it comes. No inner stage.
class Preparation : public Process {
public:
    // Dialog actions that carry a dialog's values into this stage or into one of its filters;
    // each ends by having the host process its current frame again.
    class UpdateThreshold;
    class UpdateCanny;
    class UpdateErode;
    class UpdateDilate;
    class Update;

    static constexpr int slots = 3;

    // Every slot holds "Canny" (0, 50, Sobel 3x3), "Dilate" (1), "Erode" (1), "Low-Pass",
    // "No Filter" and "Threshold" (48, To Zero), the filter dialogs created hidden and showing
    // those values; slot 1 selects "Threshold", slot 2 "Erode", slot 3 "No Filter".
    Preparation();
    ~Preparation() override;

    const Process* getNext() const override { return nullptr; }
    Process* getNext() override { return nullptr; }
    // Creates the set-up dialog on first use, loads the channels of the host's current frame,
    // the channel and the selected filters into it (which schedules one apply) and shows it.
    void setup() override;
    void process(Image& image) override;

    // The name of the channel to filter, as the frames name their channels; empty for none.
    const std::string& getChannel() const { return channel; }
    void setChannel(const std::string& name) { channel = name; }
    // The selected filter of a slot 0 to 2 (std::out_of_range "Preparation::getFilter - Invalid
    // slot" for another slot, likewise for the functions below).
    Filter& getFilter(int slot) const;
    // Selects the slot's filter of that name; false, and nothing changes, when there is none.
    bool selectFilter(int slot, const std::string& name);
    // The slot's filter of that name, or null.
    Filter* findFilter(int slot, const std::string& name) const;
    // The set-up dialog of the slot's filter of that name; null when there is no such filter or
    // its kind has no parameters.
    Dialog* findFilterDialog(int slot, const std::string& name) const;
    // The names of the slot's filters, in the order the dialogs list them.
    std::vector<std::string> getFilterNames(int slot) const;
    // Null before the first setup().
    PreparationDialog* getDialog() const { return dialog.get(); }

    // Persistent form: "Process", "Channel", "FilterSets" (the three sets), "Filters" (the three
    // selected filters, referring into the sets). Reading checks what it read before it takes it
    // over, and throws std::runtime_error leaving the stage as it was when a set or a filter is
    // shared by two owners or a slot's selection cannot be repaired; a selection that is null or
    // not a filter of its slot's set becomes that set's "No Filter", and a slot whose set is not
    // read keeps its set. The filters read get their set-up dialogs like the default ones.
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    FilterMap& filterSet(int slot, const char* operation) const;
    // Lists each slot's filters in the set-up dialog and selects the chosen ones.
    void loadDialogFilters();

    std::string channel;
    std::array<std::unique_ptr<FilterMap>, slots> filterSets;
    // Each points at a filter of the set of its slot.
    std::array<Filter*, slots> filters{};
    std::unique_ptr<PreparationDialog> dialog;
};
