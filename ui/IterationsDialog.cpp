/*
 * Keeps an iteration count from 1 to 16 in an input and a slider that follow each other; a change,
 * also one made through setIterations(), passes through widgetChanged() before the base dialog
 * handles it.
 */
#include "ui/IterationsDialog.h"

#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

IterationsDialog::IterationsDialog(const std::string& title) : Dialog(480, 0, title) {
    iterationsInput = new Fl_Int_Input(valueX(), 0, valueWidth(), rowHeight, "Iterations");
    iterationsInput->callback(widgetCallback, iterationsInput);
    iterationsInput->tooltip("1 to 16 times the 3 x 3 filter is applied");
    iterationsSlider =
        new Fl_Slider(FL_HOR_NICE_SLIDER, valueX(), rowHeight, valueWidth(), rowHeight, 0);
    iterationsSlider->bounds(1.0, 16.0);
    iterationsSlider->step(1.0);
    iterationsSlider->value(1.0);
    iterationsSlider->callback(widgetCallback, iterationsSlider);
    iterationsSlider->tooltip("1 to 16 times");
    endLayout(*iterationsSlider);
    syncInputFromSlider(*iterationsSlider, *iterationsInput);
}

void IterationsDialog::setIterations(unsigned iterations) {
    iterationsSlider->value(static_cast<double>(iterations));
    // FLTK runs no callback for a value set by code, so without this call the input would keep its
    // old text.
    iterationsSlider->do_callback();
}

double IterationsDialog::getIterations() const {
    return iterationsSlider->value();
}

void IterationsDialog::widgetChanged(void* widget) {
    // When the pair cannot be synchronised, the base class is not told of a change.
    if ((widget == iterationsInput || widget == iterationsSlider) &&
        !syncPair(widget, *iterationsInput, *iterationsSlider))
        return;
    Dialog::widgetChanged(widget);
}
