#pragma once

#include "ui/dialogs/Dialog.h"

#include <string>

class Fl_Choice;
class Fl_Float_Input;
class Fl_Slider;

// "Canny Filter": the two hysteresis thresholds (each an input mirroring its slider, 0 to 255
// in steps of 1) and the Sobel aperture, chosen by its display name.
class CannyDialog : public Dialog {
public:
    CannyDialog();

    // Set a slider and run its callback, as a user change would.
    void setThreshold1(double value);
    void setThreshold2(double value);
    // Appends an aperture name (Dialog::addChoiceItem).
    void addApertureSize(const std::string& label);
    // Selects the first aperture of that label, none when no label matches, and runs the
    // choice's callback.
    void selectApertureSize(const std::string& label);

    double getThreshold1() const;
    double getThreshold2() const;
    // The selected aperture's label; empty when none is selected.
    std::string getApertureSize() const;

    void widgetChanged(void* widget) override;

private:
    Fl_Float_Input* threshold1Input;
    Fl_Slider* threshold1Slider;
    Fl_Float_Input* threshold2Input;
    Fl_Slider* threshold2Slider;
    Fl_Choice* apertureChoice;
};
