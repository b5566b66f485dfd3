#pragma once

#include "ui/dialogs/Dialog.h"

class Fl_Float_Input;
class Fl_Slider;

// Edits the scale that turns pixels into world length units: M length units correspond to N
// pixels, measured along a line at an angle (degrees, 5 to 85). The angle's input and slider
// form a pair; M and N are plain numbers without limits.
class ScaleDialog : public Dialog {
public:
    // 480 wide, titled "Scale Setup".
    ScaleDialog();

    // Write the value into the field as text; run no callback.
    void setM(double value);
    void setN(double value);
    // Sets the slider and runs its callback, as a user change would: the angle field follows
    // and an apply is scheduled.
    void setAngle(double degrees);

    // The number in the field. While the field holds text that is not a number (it is being
    // edited and has not yet been refused), the last good value.
    double getM() const;
    double getN() const;
    // The slider's value.
    double getAngle() const;

    // Brings the angle's input and slider into agreement. Text in M, N or the angle that is not
    // a number is refused: the field goes back to its last good value and nothing is applied.
    void widgetChanged(void* widget) override;

private:
    Fl_Float_Input* m;
    Fl_Float_Input* n;
    Fl_Float_Input* angleInput;
    Fl_Slider* angleSlider;
    double goodM = 0.0;
    double goodN = 0.0;
};
