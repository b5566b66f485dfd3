#pragma once

#include "ui/dialogs/Dialog.h"

#include <string>

class Fl_Choice;
class Fl_Float_Input;
class Fl_Slider;

// "Threshold Filter": the threshold value (an input mirroring its slider, 0 to 255 in steps of
// 1) and the threshold type, chosen by its display name.
class ThresholdDialog : public Dialog {
public:
    ThresholdDialog();

    // Sets the slider and runs its callback, as a user change would.
    void setThreshold(double value);
    // Appends a type name (Dialog::addChoiceItem).
    void addType(const std::string& label);
    // Selects the first type of that label, none when no label matches, and runs the choice's
    // callback.
    void selectType(const std::string& label);

    double getThreshold() const;
    // The selected type's label; empty when none is selected.
    std::string getType() const;

    void widgetChanged(void* widget) override;

private:
    Fl_Float_Input* thresholdInput;
    Fl_Slider* thresholdSlider;
    Fl_Choice* typeChoice;
};
