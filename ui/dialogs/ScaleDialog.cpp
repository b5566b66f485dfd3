#include "ui/dialogs/ScaleDialog.h"

#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Slider.H>

namespace {

constexpr int width = 480;
// M and N stand at y = 0 and 24; the angle's input and slider are a group of their own, one gap
// lower.
constexpr int angleY = 2 * Dialog::rowHeight + Dialog::rowGap;
constexpr int height = angleY + 2 * Dialog::rowHeight;

// The number in the field, or the fallback while the text is not one.
double readField(const Fl_Input& field, double fallback) {
    double value = 0.0;
    return Dialog::readNumber(field.value(), value) ? value : fallback;
}

// Takes the field's number as its new good value, or puts the good value back when the text is
// not a number. Returns false in that case.
bool acceptField(Fl_Input& field, double& good) {
    double value = 0.0;
    if (!Dialog::readNumber(field.value(), value)) {
        field.value(Dialog::toText(good).c_str());
        return false;
    }
    good = value;
    return true;
}

} // namespace

ScaleDialog::ScaleDialog() : Dialog(width, height, "Scale Setup") {
    const int x = valueX();
    const int w = valueWidth();
    m = new Fl_Float_Input(x, 0, w, rowHeight, "M [length unit]");
    m->callback(widgetCallback);
    m->tooltip("The real length, in your length unit, that N pixels of the picture measure");
    n = new Fl_Float_Input(x, rowHeight, w, rowHeight, "N  [px]");
    n->callback(widgetCallback);
    n->tooltip("The number of pixels that measure M length units");
    // The degree sign is the single Latin-1 byte 0xB0. The toolkit keeps text in UTF-8 but reads
    // a byte that is not part of a UTF-8 sequence as Latin-1, so the label shows the sign.
    angleInput = new Fl_Float_Input(x, angleY, w, rowHeight, "Angle [\xB0]");
    angleInput->callback(widgetCallback, angleInput);
    angleInput->tooltip("5 to 85 degrees: the angle of the scale");
    angleSlider = new Fl_Slider(x, angleY + rowHeight, w, rowHeight);
    angleSlider->type(FL_HOR_NICE_SLIDER);
    angleSlider->bounds(5, 85);
    angleSlider->step(0.5);
    angleSlider->callback(widgetCallback, angleSlider);
    angleSlider->tooltip("5 to 85 degrees, in steps of 0.5");
    end();
}

void ScaleDialog::setM(double value) {
    goodM = value;
    m->value(toText(value).c_str());
}

void ScaleDialog::setN(double value) {
    goodN = value;
    n->value(toText(value).c_str());
}

void ScaleDialog::setAngle(double degrees) {
    angleSlider->value(degrees);
    angleSlider->do_callback();
}

double ScaleDialog::getM() const {
    return readField(*m, goodM);
}

double ScaleDialog::getN() const {
    return readField(*n, goodN);
}

double ScaleDialog::getAngle() const {
    return angleSlider->value();
}

void ScaleDialog::widgetChanged(void* widget) {
    if ((widget == angleInput || widget == angleSlider) &&
        !syncPair(widget, *angleInput, *angleSlider))
        return;
    // M and N report with no user data, so both are checked on every change; each one that
    // is refused is put back.
    const bool mAccepted = acceptField(*m, goodM);
    const bool nAccepted = acceptField(*n, goodN);
    if (mAccepted && nAccepted)
        Dialog::widgetChanged(widget);
}
