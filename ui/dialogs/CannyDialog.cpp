/*
 * Lays out two threshold rows and an aperture list, and brings a changed input and its slider into
 * agreement before an apply is scheduled. The setters run the widgets' callbacks, so loading
 * values schedules an apply as well. Aperture labels have to be added before one can be selected.
 */
#include "ui/dialogs/CannyDialog.h"

#include "process/filters/Canny.h"

#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Slider.H>

CannyDialog::CannyDialog() : Dialog(480, 0, "Canny Filter") {
    int y = 0;
    threshold1Input =
        addNumberRow<Fl_Float_Input>(y, Canny::Settings::threshold1, threshold1Slider);
    // An input and its slider take 48 pixels and the gap 24, so the second row starts at 72 and
    // the choice at 144.
    y += 2 * rowHeight + rowGap;
    threshold2Input =
        addNumberRow<Fl_Float_Input>(y, Canny::Settings::threshold2, threshold2Slider);
    y += 2 * rowHeight + rowGap;
    apertureChoice = new Fl_Choice(valueX(), y, valueWidth(), rowHeight, "Aperture Size");
    // A choice change only schedules the apply.
    apertureChoice->callback(widgetCallback);
    apertureChoice->tooltip("The size of the edge operator's window, in pixels");
    apertureChoice->deactivate();
    endLayout(*apertureChoice);
    syncInputFromSlider(*threshold1Slider, *threshold1Input);
    syncInputFromSlider(*threshold2Slider, *threshold2Input);
}

void CannyDialog::setThreshold1(double value) {
    // The callback brings the value into bounds: with 0 to 255, 300 becomes 255 in both widgets.
    threshold1Slider->value(value);
    threshold1Slider->do_callback();
}

void CannyDialog::setThreshold2(double value) {
    threshold2Slider->value(value);
    threshold2Slider->do_callback();
}

void CannyDialog::addApertureSize(const std::string& label) {
    addChoiceItem(*apertureChoice, label);
}

void CannyDialog::selectApertureSize(const std::string& label) {
    selectChoiceItem(*apertureChoice, label);
    apertureChoice->do_callback();
}

double CannyDialog::getThreshold1() const {
    return threshold1Slider->value();
}

double CannyDialog::getThreshold2() const {
    return threshold2Slider->value();
}

std::string CannyDialog::getApertureSize() const {
    return choiceLabel(*apertureChoice);
}

void CannyDialog::widgetChanged(void* widget) {
    // Refused text returns here, so it schedules no apply.
    if ((widget == threshold1Input || widget == threshold1Slider) &&
        !syncPair(widget, *threshold1Input, *threshold1Slider))
        return;
    if ((widget == threshold2Input || widget == threshold2Slider) &&
        !syncPair(widget, *threshold2Input, *threshold2Slider))
        return;
    Dialog::widgetChanged(widget);
}
