#include "ui/TrackerDialog.h"

#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

TrackerDialog::TrackerDialog(int width, const std::string& title) : Dialog(width, 0, title) {
    int y = 0;
    searchWindowInput =
        new Fl_Int_Input(valueX(), y, valueWidth(), rowHeight, "Search Window Size");
    searchWindowInput->callback(widgetCallback, searchWindowInput);
    searchWindowInput->tooltip("1 to 200 px: the side of the window searched around each point");
    y += rowHeight;
    searchWindowSlider =
        new Fl_Slider(FL_HOR_NICE_SLIDER, valueX(), y, valueWidth(), rowHeight, "[px] x [px]");
    searchWindowSlider->align(FL_ALIGN_LEFT);
    searchWindowSlider->bounds(1.0, 200.0);
    searchWindowSlider->step(1.0);
    searchWindowSlider->value(1.0);
    searchWindowSlider->callback(widgetCallback, searchWindowSlider);
    searchWindowSlider->tooltip("1 to 200 px");
    y += rowHeight + rowGap;
    pyramidLevelInput =
        new Fl_Int_Input(valueX(), y, valueWidth(), rowHeight, "Max. Pyramid Level");
    pyramidLevelInput->callback(widgetCallback, pyramidLevelInput);
    pyramidLevelInput->tooltip("0 to 255: the coarsest level of the picture pyramid searched, each "
                               "level half the size of the one below; 0 searches the picture "
                               "alone");
    y += rowHeight;
    pyramidLevelSlider =
        new Fl_Slider(FL_HOR_NICE_SLIDER, valueX(), y, valueWidth(), rowHeight, nullptr);
    pyramidLevelSlider->bounds(0.0, 255.0);
    pyramidLevelSlider->step(1.0);
    pyramidLevelSlider->callback(widgetCallback, pyramidLevelSlider);
    pyramidLevelSlider->tooltip("0 to 255 levels");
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
