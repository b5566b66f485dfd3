/*
 * Builds a dialog of three check boxes and reads and writes their state directly in the widgets,
 * so no second copy can fall out of step with what is ticked. The boxes share one callback,
 * widgetCallback.
 */
#include "ui/OutputDialog.h"

#include <FL/Fl_Check_Button.H>

namespace {

// The switches stand at y = 0 and 24; the textual output is a group of its own, one gap lower.
constexpr int textualOutputY = 2 * Dialog::rowHeight + Dialog::rowGap;
// The bottom edge of the last row; a row added below must be counted here too.
constexpr int height = textualOutputY + Dialog::rowHeight;

} // namespace

OutputDialog::OutputDialog(int width, const std::string& title) : Dialog(width, height, title) {
    const int x = valueX();
    const int w = valueWidth();
    trackingPoint = new Fl_Check_Button(x, 0, w, rowHeight, "Draw Tracking Point");
    trackingPoint->callback(widgetCallback);
    scale = new Fl_Check_Button(x, rowHeight, w, rowHeight, "Draw Scale");
    scale->callback(widgetCallback);
    textualOutput = new Fl_Check_Button(x, textualOutputY, w, rowHeight, "Textual Output");
    textualOutput->callback(widgetCallback);
    // Closes the group that new widgets join, so that widgets made later do not become children of
    // this dialog.
    end();
}

void OutputDialog::setTrackingPointDrawn(bool on) {
    trackingPoint->value(on);
}

void OutputDialog::setScaleDrawn(bool on) {
    scale->value(on);
}

void OutputDialog::setTextualOutput(bool on) {
    textualOutput->value(on);
}

bool OutputDialog::isTrackingPointDrawn() const {
    return trackingPoint->value() != 0;
}

bool OutputDialog::isScaleDrawn() const {
    return scale->value() != 0;
}

bool OutputDialog::isTextualOutput() const {
    return textualOutput->value() != 0;
}
