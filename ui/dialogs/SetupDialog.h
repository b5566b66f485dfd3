#pragma once

#include "ui/dialogs/Dialog.h"

class Fl_Check_Button;

// The general settings: one check button, "Fixed window aspect-ratio", unticked at start. Its
// state lives only in the dialog; ticking it schedules the apply like any change.
class SetupDialog : public Dialog {
public:
    // 480 wide, titled "General Setup".
    SetupDialog();

    bool isAspectRatioFixed() const;

private:
    Fl_Check_Button* aspectRatio;
};
