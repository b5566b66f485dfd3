/*
 * Ties the preset, channel and filter choices together by their labels. Choosing a preset runs
 * selectFilter for each slot, and each slot's callback comes back to widgetChanged, which switches
 * that slot's setup button, looks for the matching preset again and hands the change to Dialog.
 * The preset shown is thus derived from the slots, not kept as a state of its own. Each filter
 * item carries its dialog as user data, which is what the setup button opens.
 */
#include "ui/dialogs/PreparationDialog.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>

#include <stdexcept>

PreparationDialog::PreparationDialog(const std::string& title) : Dialog(480, 0, title) {
    // The presets' row goes on top and its widget last, so that the other widgets keep their
    // order among the children.
    const int top = rowHeight + rowGap;
    channelChoice = new Fl_Choice(valueX(), top, valueWidth(), rowHeight, "Channel");
    channelChoice->callback(widgetCallback);
    channelChoice->deactivate();
    // A filter choice and its button share one row of the value column, 0.67 and 0.33 of it.
    const int choiceWidth = static_cast<int>(valueWidth() * (1 - labelRatio));
    const int buttonWidth = static_cast<int>(valueWidth() * labelRatio);
    static const char* const labels[slots] = {"Filter 1", "Filter 2", "Filter 3"};
    int y = top + rowHeight + rowGap;
    for (int slot = 0; slot < slots; ++slot, y += rowHeight) {
        Fl_Choice* choice = new Fl_Choice(valueX(), y, choiceWidth, rowHeight, labels[slot]);
        choice->callback(widgetCallback, choice);
        choice->deactivate();
        filterChoices[slot] = choice;
        Fl_Button* button =
            new Fl_Button(valueX() + choiceWidth, y, buttonWidth, rowHeight, "Setup...");
        button->callback(widgetCallback, button);
        button->deactivate();
        setupButtons[slot] = button;
    }
    presetChoice = new Fl_Choice(valueX(), 0, valueWidth(), rowHeight, "Preset");
    presetChoice->callback(widgetCallback, presetChoice);
    // Choosing the preset shown again selects its filters again, after the slots were changed.
    presetChoice->when(FL_WHEN_RELEASE_ALWAYS);
    presetChoice->deactivate();
    endLayout(*setupButtons[slots - 1]);
}

// The items are added in the order of presets, because choosePreset() uses the choice's index in
// that list.
void PreparationDialog::setPresets(const std::vector<Preset>& list) {
    presets = list;
    presetChoice->clear();
    presetChoice->deactivate();
    for (const Preset& preset : presets)
        addChoiceItem(*presetChoice, preset.label);
    showMatchingPreset();
}

void PreparationDialog::choosePreset() {
    const int index = presetChoice->value();
    if (index < 0 || index >= static_cast<int>(presets.size()))
        return;
    // The index is read and the preset copied before the loop, since each selectFilter runs a
    // callback that sets the preset choice anew.
    const Preset chosen = presets[index];
    for (int slot = 0; slot < slots; ++slot)
        selectFilter(slot, chosen.filters[slot]);
}

// The first preset that agrees in all three slots wins, so of two presets with the same filters
// the earlier is shown. A slot without selection reads as an empty label and matches an empty
// filter name.
void PreparationDialog::showMatchingPreset() {
    for (const Preset& preset : presets) {
        bool matches = true;
        for (int slot = 0; slot < slots; ++slot)
            matches = matches && getFilter(slot) == preset.filters[slot];
        if (matches) {
            selectChoiceItem(*presetChoice, preset.label);
            return;
        }
    }
    presetChoice->value(-1);
}

void PreparationDialog::addChannel(const std::string& label) {
    addChoiceItem(*channelChoice, label);
}

void PreparationDialog::selectChannel(const std::string& label) {
    selectChoiceItem(*channelChoice, label);
}

void PreparationDialog::clearChannels() {
    channelChoice->clear();
    channelChoice->deactivate();
}

void PreparationDialog::addFilter(int slot, const std::string& label, Dialog* dialog) {
    if (label.empty())
        return;
    Fl_Choice& choice = getFilterChoice(slot);
    choice.activate();
    // The item has no callback of its own, so picking it runs the choice's. The dialog is kept as
    // a bare pointer and must outlive the item.
    choice.add(label.c_str(), 0, nullptr, dialog);
}

void PreparationDialog::selectFilter(int slot, const std::string& label) {
    Fl_Choice& choice = getFilterChoice(slot);
    selectChoiceItem(choice, label);
    // Selecting from code runs no callback, and without it the setup button and the shown preset
    // would stay as they were.
    choice.do_callback();
}

void PreparationDialog::clearFilters() {
    for (int slot = 0; slot < slots; ++slot) {
        filterChoices[slot]->clear();
        filterChoices[slot]->deactivate();
        setupButtons[slot]->deactivate();
    }
    // The slots now read as empty, so a preset shown for the removed filters no longer matches.
    showMatchingPreset();
}

// Goes through the const overload to share its range check; the cast is valid because the choices
// themselves are not const.
Fl_Choice& PreparationDialog::getFilterChoice(int slot) {
    const PreparationDialog& self = *this;
    return const_cast<Fl_Choice&>(self.getFilterChoice(slot));
}

const Fl_Choice& PreparationDialog::getFilterChoice(int slot) const {
    if (slot < 0 || slot >= slots)
        throw std::out_of_range("PreparationDialog::getFilterChoice - index out of range");
    return *filterChoices[slot];
}

std::string PreparationDialog::getChannel() const {
    return choiceLabel(*channelChoice);
}

std::string PreparationDialog::getFilter(int slot) const {
    return choiceLabel(getFilterChoice(slot));
}

// The slot is not range-checked here, so callers must pass 0 to 2. Without a selection mvalue() is
// null, and so is the result.
Dialog* PreparationDialog::selectedDialog(int slot) const {
    const Fl_Menu_Item* item = filterChoices[slot]->mvalue();
    return item ? static_cast<Dialog*>(item->user_data()) : nullptr;
}

void PreparationDialog::widgetChanged(void* widget) {
    if (widget == presetChoice) {
        // The slots' callbacks schedule the apply.
        choosePreset();
        // Needed when a slot lacks one of the preset's filters: that slot ends without selection,
        // and the choice must not go on showing the preset picked.
        showMatchingPreset();
        return;
    }
    for (int slot = 0; slot < slots; ++slot) {
        if (widget == filterChoices[slot]) {
            // A filter whose item carries no dialog has nothing to set up, so its button is
            // inactive.
            if (selectedDialog(slot))
                setupButtons[slot]->activate();
            else
                setupButtons[slot]->deactivate();
            showMatchingPreset();
        } else if (widget == setupButtons[slot]) {
            if (Dialog* dialog = selectedDialog(slot))
                dialog->show();
        }
    }
    Dialog::widgetChanged(widget);
}
