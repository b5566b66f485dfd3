#pragma once

#include "ui/Dialog.h"

#include <string>

class Fl_Check_Button;

// The three drawing switches of the output stage: "Draw Tracking Point", "Draw Scale" and
// "Textual Output". The setters run no callback, so loading the dialog schedules no apply;
// ticking a box does.
class OutputDialog : public Dialog {
public:
    OutputDialog(int width, const std::string& title);

    void setTrackingPointDrawn(bool on);
    void setScaleDrawn(bool on);
    void setTextualOutput(bool on);
    bool isTrackingPointDrawn() const;
    bool isScaleDrawn() const;
    bool isTextualOutput() const;

private:
    Fl_Check_Button* trackingPoint;
    Fl_Check_Button* scale;
    Fl_Check_Button* textualOutput;
};
