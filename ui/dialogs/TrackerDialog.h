#pragma once

#include "ui/dialogs/Dialog.h"

#include <string>

class Fl_Int_Input;
class Fl_Slider;

// The tracker's part of the tracking dialog: "Search Window Size" (1 to 200 pixels) and
// "Max. Pyramid Level" (0 to 255), each an input mirroring the slider below it. Only built as
// the base of TrackingDialog.
class TrackerDialog : public Dialog {
public:
    // Sets the slider and runs its callback, as a user change would.
    void setSearchWindowSize(unsigned char size);
    void setMaxPyramidLevel(unsigned char level);

    // The slider values.
    double getSearchWindowSize() const;
    double getMaxPyramidLevel() const;

    void widgetChanged(void* widget) override;

protected:
    // A window of that width and 120 high, holding the tracker's widgets; a derived
    // dialog adds its own below them.
    TrackerDialog(int width, const std::string& title);

private:
    Fl_Int_Input* searchWindowInput;
    Fl_Slider* searchWindowSlider;
    Fl_Int_Input* pyramidLevelInput;
    Fl_Slider* pyramidLevelSlider;
};
