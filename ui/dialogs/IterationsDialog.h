#pragma once

#include "ui/dialogs/Dialog.h"

#include <string>

class Fl_Int_Input;
class Fl_Slider;

// A filter dialog with one setting, the number of iterations: an integer input mirroring its
// slider, as the filter's setting describes it. The erosion and dilation dialogs are such
// dialogs.
class IterationsDialog : public Dialog {
public:
    // Sets the slider and runs its callback, as a user change would.
    void setIterations(unsigned iterations);
    // The slider's value, before truncation to a count.
    double getIterations() const;

    void widgetChanged(void* widget) override;

protected:
    IterationsDialog(const std::string& title, const Setting& iterations);

private:
    Fl_Int_Input* iterationsInput;
    Fl_Slider* iterationsSlider;
};
