/*
 * Lays out two number rows and a choice, and keeps each input in agreement with its slider. The
 * setters write a slider and run its callback, which leads to widgetChanged; there the pair is
 * synced before the base class takes the change. The getters read the sliders, so text still being
 * typed does not count until it is accepted.
 */
#include "ui/dialogs/TermCriteriaDialog.h"

#include "process/tracking/TermCriteria.h"

#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

TermCriteriaDialog::TermCriteriaDialog(int width) : Dialog(width, 0, "Termination Criteria") {
    int y = 0;
    iterationsInput =
        addNumberRow<Fl_Int_Input>(y, TermCriteria::Settings::maxIterations, iterationsSlider);
    // A number row is an input with its slider below: with rows and gaps of 24, the groups start
    // at y = 0, 72 and 144.
    y += 2 * rowHeight + rowGap;
    epsilonInput = addNumberRow<Fl_Float_Input>(y, TermCriteria::Settings::epsilon, epsilonSlider);
    y += 2 * rowHeight + rowGap;
    typeChoice = new Fl_Choice(valueX(), y, valueWidth(), rowHeight, "Type");
    // A choice change only schedules the apply.
    typeChoice->callback(widgetCallback);
    typeChoice->deactivate();
    endLayout(*typeChoice);
    syncInputFromSlider(*iterationsSlider, *iterationsInput);
    syncInputFromSlider(*epsilonSlider, *epsilonInput);
}

void TermCriteriaDialog::setMaxIterations(unsigned maxIterations) {
    iterationsSlider->value(static_cast<double>(maxIterations));
    iterationsSlider->do_callback();
}

void TermCriteriaDialog::setEpsilon(double epsilon) {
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
    if ((widget == iterationsInput || widget == iterationsSlider) &&
        !syncPair(widget, *iterationsInput, *iterationsSlider))
        return;
    if ((widget == epsilonInput || widget == epsilonSlider) &&
        !syncPair(widget, *epsilonInput, *epsilonSlider))
        return;
    // The choice reports with no user data, so it matches neither pair and comes straight here.
    Dialog::widgetChanged(widget);
}
