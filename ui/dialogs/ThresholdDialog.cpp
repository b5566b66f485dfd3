/*
 * Pairs a number input with a slider and adds a choice of type below them. Changes from the user
 * and from the setters both pass through widgetChanged, which syncs the pair before the base class
 * takes the change.
 */
#include "ui/dialogs/ThresholdDialog.h"

#include "process/filters/Threshold.h"

#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Slider.H>

ThresholdDialog::ThresholdDialog() : Dialog(480, 0, "Threshold Filter") {
    int y = 0;
    thresholdInput =
        addNumberRow<Fl_Float_Input>(y, Threshold::Settings::threshold, thresholdSlider);
    y += 2 * rowHeight + rowGap;
    typeChoice = new Fl_Choice(valueX(), y, valueWidth(), rowHeight, "Type");
    // A choice change only schedules the apply.
    typeChoice->callback(widgetCallback);
    typeChoice->deactivate();
    endLayout(*typeChoice);
    syncInputFromSlider(*thresholdSlider, *thresholdInput);
}

void ThresholdDialog::setThreshold(double value) {
    thresholdSlider->value(value);
    thresholdSlider->do_callback();
}

void ThresholdDialog::addType(const std::string& label) {
    addChoiceItem(*typeChoice, label);
}

void ThresholdDialog::selectType(const std::string& label) {
    selectChoiceItem(*typeChoice, label);
    // Selecting an item in code runs no callback by itself. This one runs whether or not a label
    // matched.
    typeChoice->do_callback();
}

double ThresholdDialog::getThreshold() const {
    return thresholdSlider->value();
}

std::string ThresholdDialog::getType() const {
    return choiceLabel(*typeChoice);
}

void ThresholdDialog::widgetChanged(void* widget) {
    // Refused text ends the change here, so the base class does not schedule an apply for it.
    if ((widget == thresholdInput || widget == thresholdSlider) &&
        !syncPair(widget, *thresholdInput, *thresholdSlider))
        return;
    Dialog::widgetChanged(widget);
}
