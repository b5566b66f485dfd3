#pragma once

#include "ui/dialogs/Dialog.h"

#include <array>
#include <string>
#include <vector>

class Fl_Button;
class Fl_Choice;

// The set-up dialog of the preparation stage: named presets of the three filters at the top
// ("Preset"), the channel to filter ("Channel", listing the current frame's channel names) and
// the filter of each of the three slots ("Filter 1" to "Filter 3"), each with a "Setup..."
// button that opens the dialog carried by the selected item.
class PreparationDialog : public Dialog {
public:
    static constexpr int slots = 3;

    // A choice of the three slots' filters by one name.
    struct Preset {
        std::string label;
        std::array<std::string, slots> filters;
    };

    explicit PreparationDialog(const std::string& title);

    // Lists the presets in the "Preset" choice, in place of those listed before. Choosing one
    // selects its filters in the three slots as a user would (selectFilter), which schedules the
    // apply. The choice shows the preset whose filters are the ones selected, none when no
    // preset matches them.
    void setPresets(const std::vector<Preset>& list);
    const Fl_Choice& getPresetChoice() const { return *presetChoice; }

    // Appends a channel name (Dialog::addChoiceItem).
    void addChannel(const std::string& label);
    // Selects the first channel of that label, none when no label matches. Runs no callback.
    void selectChannel(const std::string& label);
    // Removes every channel and makes the choice inactive.
    void clearChannels();
    const Fl_Choice& getChannelChoice() const { return *channelChoice; }

    // Appends to a slot's choice an item of that label carrying the filter's dialog (or null)
    // and activates the choice; an empty label does nothing.
    void addFilter(int slot, const std::string& label, Dialog* dialog);
    // Selects the first item of that label in a slot's choice (none when no label matches) and
    // runs the choice's callback, as a user selection would.
    void selectFilter(int slot, const std::string& label);
    // Removes every item of the three filter choices and makes them and their buttons inactive.
    void clearFilters();
    // std::out_of_range "PreparationDialog::getFilterChoice - index out of range" for a slot
    // other than 0, 1, 2.
    Fl_Choice& getFilterChoice(int slot);
    const Fl_Choice& getFilterChoice(int slot) const;

    // The selected labels; empty when no item is selected.
    std::string getChannel() const;
    std::string getFilter(int slot) const;

    void widgetChanged(void* widget) override;

private:
    // The dialog carried by the slot's selected item, or null.
    Dialog* selectedDialog(int slot) const;
    void choosePreset();
    void showMatchingPreset();

    std::vector<Preset> presets;
    Fl_Choice* presetChoice;
    Fl_Choice* channelChoice;
    std::array<Fl_Choice*, slots> filterChoices;
    std::array<Fl_Button*, slots> setupButtons;
};
