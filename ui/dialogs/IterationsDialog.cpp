/*
 * Pairs an integer input with a slider for one iteration count; a change to either reaches
 * Dialog::widgetChanged only when syncPair returns true, and setIterations takes the same route
 * through the slider's callback.
 */
#include "ui/dialogs/IterationsDialog.h"

#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

IterationsDialog::IterationsDialog(const std::string& title, const Setting& iterations)
    : Dialog(480, 0, title) {
    iterationsInput = addNumberRow<Fl_Int_Input>(0, iterations, iterationsSlider);
    endLayout(*iterationsSlider);
    syncInputFromSlider(*iterationsSlider, *iterationsInput);
}

void IterationsDialog::setIterations(unsigned iterations) {
    iterationsSlider->value(static_cast<double>(iterations));
    // Setting a value from code runs no callback in FLTK, so it is run by hand.
    iterationsSlider->do_callback();
}

double IterationsDialog::getIterations() const {
    return iterationsSlider->value();
}

void IterationsDialog::widgetChanged(void* widget) {
    if ((widget == iterationsInput || widget == iterationsSlider) &&
        !syncPair(widget, *iterationsInput, *iterationsSlider))
        return;
    Dialog::widgetChanged(widget);
}
