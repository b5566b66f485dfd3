#include "ui/dialogs/OutputDialog.h"

#include "process/Output.h"

#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

#include <cmath>

namespace {

// The switches stand at y = 0 and 24; the textual output is a group of its own, one gap lower,
// and the trail's length one more gap below it.
constexpr int textualOutputY = 2 * Dialog::rowHeight + Dialog::rowGap;
constexpr int trailY = textualOutputY + Dialog::rowHeight + Dialog::rowGap;

} // namespace

OutputDialog::OutputDialog(int width, const std::string& title)
    : Dialog(width, trailY + 2 * rowHeight, title) {
    const int x = valueX();
    const int w = valueWidth();
    trackingPoint = new Fl_Check_Button(x, 0, w, rowHeight, Output::Settings::drawPoint.label);
    trackingPoint->callback(widgetCallback);
    scale = new Fl_Check_Button(x, rowHeight, w, rowHeight, Output::Settings::drawScale.label);
    scale->callback(widgetCallback);
    textualOutput =
        new Fl_Check_Button(x, textualOutputY, w, rowHeight, Output::Settings::traceEnabled.label);
    textualOutput->callback(widgetCallback);
    trailInput = addNumberRow<Fl_Int_Input>(trailY, Output::Settings::trailLength, trailSlider);
    end();
    setTrailLength(static_cast<unsigned>(Output::Settings::trailLength.byDefault));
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

void OutputDialog::setTrailLength(unsigned length) {
    trailSlider->value(static_cast<double>(length));
    syncInputFromSlider(*trailSlider, *trailInput);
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

unsigned OutputDialog::getTrailLength() const {
    // The slider is bounded to 0 to 10000 and may hold a fraction typed into the input.
    return static_cast<unsigned>(std::lround(trailSlider->clamp(trailSlider->value())));
}

void OutputDialog::widgetChanged(void* widget) {
    if ((widget == trailInput || widget == trailSlider) &&
        !syncPair(widget, *trailInput, *trailSlider))
        return;
    Dialog::widgetChanged(widget);
}
