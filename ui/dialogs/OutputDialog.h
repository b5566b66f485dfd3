#pragma once

#include "ui/dialogs/Dialog.h"

#include <string>

class Fl_Check_Button;
class Fl_Int_Input;
class Fl_Slider;

// The drawing switches of the output stage: "Draw Tracking Point", "Draw Scale" and
// "Textual Output", and the trail's length in positions ("Trail Length", an input paired with a
// slider of 0 to 10000; 0 draws no trail). The setters run no callback, so loading the dialog
// schedules no apply; ticking a box or changing the length does.
class OutputDialog : public Dialog {
public:
    OutputDialog(int width, const std::string& title);

    void setTrackingPointDrawn(bool on);
    void setScaleDrawn(bool on);
    void setTextualOutput(bool on);
    void setTrailLength(unsigned length);
    bool isTrackingPointDrawn() const;
    bool isScaleDrawn() const;
    bool isTextualOutput() const;
    unsigned getTrailLength() const;

    void widgetChanged(void* widget) override;

private:
    Fl_Check_Button* trackingPoint;
    Fl_Check_Button* scale;
    Fl_Check_Button* textualOutput;
    Fl_Int_Input* trailInput;
    Fl_Slider* trailSlider;
};
