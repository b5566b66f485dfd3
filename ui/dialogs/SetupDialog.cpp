/*
 * Lays out a single check button as the whole window and reads its state on demand, keeping no
 * copy.
 */
#include "ui/dialogs/SetupDialog.h"

#include <FL/Fl_Check_Button.H>

SetupDialog::SetupDialog() : Dialog(480, rowHeight, "General Setup") {
    aspectRatio =
        new Fl_Check_Button(valueX(), 0, valueWidth(), rowHeight, "Fixed window aspect-ratio");
    aspectRatio->callback(widgetCallback);
    end();
}

bool SetupDialog::isAspectRatioFixed() const {
    return aspectRatio->value() != 0;
}
