/*
 * Supplies the first two number rows of a larger dialog and handles their changes. A derived class
 * adds its rows after this constructor has run, and its widgetChanged must pass on what it does
 * not refuse, or these two pairs stop following each other.
 */
#include "ui/dialogs/TrackerDialog.h"

#include "process/tracking/Tracker.h"

#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

TrackerDialog::TrackerDialog(int width, const std::string& title) : Dialog(width, 0, title) {
    int y = 0;
    searchWindowInput =
        addNumberRow<Fl_Int_Input>(y, Tracker::Settings::searchWinSize, searchWindowSlider);
    y += 2 * rowHeight + rowGap;
    pyramidLevelInput =
        addNumberRow<Fl_Int_Input>(y, Tracker::Settings::maxPyramidLevel, pyramidLevelSlider);
    // The window is created with height 0 and gets its height from the last widget: two pairs of
    // 48 and a gap of 24 make 120.
    endLayout(*pyramidLevelSlider);
    syncInputFromSlider(*searchWindowSlider, *searchWindowInput);
    syncInputFromSlider(*pyramidLevelSlider, *pyramidLevelInput);
}

void TrackerDialog::setSearchWindowSize(unsigned char size) {
    searchWindowSlider->value(size);
    searchWindowSlider->do_callback();
}

void TrackerDialog::setMaxPyramidLevel(unsigned char level) {
    pyramidLevelSlider->value(level);
    pyramidLevelSlider->do_callback();
}

double TrackerDialog::getSearchWindowSize() const {
    return searchWindowSlider->value();
}

double TrackerDialog::getMaxPyramidLevel() const {
    return pyramidLevelSlider->value();
}

void TrackerDialog::widgetChanged(void* widget) {
    if ((widget == searchWindowInput || widget == searchWindowSlider) &&
        !syncPair(widget, *searchWindowInput, *searchWindowSlider))
        return;
    if ((widget == pyramidLevelInput || widget == pyramidLevelSlider) &&
        !syncPair(widget, *pyramidLevelInput, *pyramidLevelSlider))
        return;
    Dialog::widgetChanged(widget);
}
