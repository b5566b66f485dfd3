/*
 * Lets the user set the iteration limit, the epsilon and the type. The first two each have a text
 * input and a slider kept in step, and the slider holds the value that the getters return. Setters
 * move the slider and run its callback, so a value set by the program takes the same path as one
 * set by the user.
 */
#include "ui/TermCriteriaDialog.h"

#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

TermCriteriaDialog::TermCriteriaDialog(int width) : Dialog(width, 0, "Termination Criteria") {
    int y = 0;
    iterationsInput = new Fl_Int_Input(valueX(), y, valueWidth(), rowHeight, "Max. Iterations");
    iterationsInput->callback(widgetCallback, iterationsInput);
    iterationsInput->tooltip("1 to 1000: the most search steps for a point on each pyramid level");
    y += rowHeight;
    iterationsSlider =
        new Fl_Slider(FL_HOR_NICE_SLIDER, valueX(), y, valueWidth(), rowHeight, nullptr);
    iterationsSlider->bounds(1.0, 1000.0);
    iterationsSlider->step(10.0);
    // A new slider stands at 0, which is below this range.
    iterationsSlider->value(1.0);
    iterationsSlider->callback(widgetCallback, iterationsSlider);
    iterationsSlider->tooltip("1 to 1000 steps");
    y += rowHeight + rowGap;
    epsilonInput = new Fl_Float_Input(valueX(), y, valueWidth(), rowHeight, "Epsilon");
    epsilonInput->callback(widgetCallback, epsilonInput);
    epsilonInput->tooltip("0 to 0.1 px: the search of a point stops once a step is smaller");
    y += rowHeight;
    epsilonSlider =
        new Fl_Slider(FL_HOR_NICE_SLIDER, valueX(), y, valueWidth(), rowHeight, nullptr);
    epsilonSlider->bounds(0.0, 0.1);
    epsilonSlider->step(0.005);
    epsilonSlider->callback(widgetCallback, epsilonSlider);
    epsilonSlider->tooltip("0 to 0.1 px, in steps of 0.005");
    y += rowHeight + rowGap;
    typeChoice = new Fl_Choice(valueX(), y, valueWidth(), rowHeight, "Type");
    // A choice change only schedules the apply.
    typeChoice->callback(widgetCallback);
    typeChoice->deactivate();
    endLayout(*typeChoice);
    // The inputs start empty; this fills them from the sliders' starting values, 1 and 0.
    syncInputFromSlider(*iterationsSlider, *iterationsInput);
    syncInputFromSlider(*epsilonSlider, *epsilonInput);
}

void TermCriteriaDialog::setMaxIterations(unsigned maxIterations) {
    iterationsSlider->value(static_cast<double>(maxIterations));
    // Setting a slider's value calls nothing by itself, so the callback is run by hand to bring
    // the input into step.
    iterationsSlider->do_callback();
}

void TermCriteriaDialog::setEpsilon(double epsilon) {
    // value() stores the number as given, without rounding it to the step of 0.005 or limiting it
    // to the bounds.
    epsilonSlider->value(epsilon);
    epsilonSlider->do_callback();
}

void TermCriteriaDialog::addType(const std::string& label) {
    addChoiceItem(*typeChoice, label);
}

void TermCriteriaDialog::selectType(const std::string& label) {
    selectChoiceItem(*typeChoice, label);
}

double TermCriteriaDialog::getMaxIterations() const {
    return iterationsSlider->value();
}

double TermCriteriaDialog::getEpsilon() const {
    return epsilonSlider->value();
}

std::string TermCriteriaDialog::getType() const {
    return choiceLabel(*typeChoice);
}

void TermCriteriaDialog::widgetChanged(void* widget) {
    // The changed widget tells which pair to bring into step. If syncPair returns false, the
    // change ends here and Dialog::widgetChanged does not hear of it. The type choice belongs to
    // neither pair and goes straight on to the base class.
    if ((widget == iterationsInput || widget == iterationsSlider) &&
        !syncPair(widget, *iterationsInput, *iterationsSlider))
        return;
    if ((widget == epsilonInput || widget == epsilonSlider) &&
        !syncPair(widget, *epsilonInput, *epsilonSlider))
        return;
    Dialog::widgetChanged(widget);
}
