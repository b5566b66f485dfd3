#pragma once

#include "ui/Dialog.h"

class Fl_Int_Input;
class Fl_Slider;

// "Dilate Filter": the number of iterations, an integer input mirroring its slider (1 to 16 in
// steps of 1).
class DilateDialog : public Dialog {
public:
    DilateDialog();

    // Sets the slider and runs its callback, as a user change would.
    void setIterations(unsigned iterations);
    // The slider's value, before truncation to a count.
    double getIterations() const;

    void widgetChanged(void* widget) override;

private:
    Fl_Int_Input* iterationsInput;
    Fl_Slider* iterationsSlider;
};
