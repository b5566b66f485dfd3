/*
 * Two whole-number tracker settings, each a field paired with a slider, are laid out and kept in
 * step here. The slider is the value's home: the setters write it, the getters read it, and the
 * field is filled from it once the layout ends. A change passes through widgetChanged, which syncs
 * the pair before the base class hears of it.
 */
#include "ui/TrackerDialog.h"

#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

TrackerDialog::TrackerDialog(int width, const std::string& title) : Dialog(width, 0, title) {
    int y = 0;
    searchWindowInput = addNumberRow<Fl_Int_Input>(
        y,
        {"Search Window Size", "1 to 200 px: the side of the window searched around each point",
         1.0, 200.0, 1.0, "[px] x [px]", "1 to 200 px"},
        searchWindowSlider);
    y += 2 * rowHeight + rowGap;
    pyramidLevelInput = addNumberRow<Fl_Int_Input>(
        y,
        {"Max. Pyramid Level",
         "0 to 255: the coarsest level of the picture pyramid searched, each level half the size "
         "of the one below; 0 searches the picture alone",
         0.0, 255.0, 1.0, nullptr, "0 to 255 levels"},
        pyramidLevelSlider);
    endLayout(*pyramidLevelSlider);
    syncInputFromSlider(*searchWindowSlider, *searchWindowInput);
    syncInputFromSlider(*pyramidLevelSlider, *pyramidLevelInput);
}

void TrackerDialog::setSearchWindowSize(unsigned char size) {
    searchWindowSlider->value(size);
    searchWindowSlider->do_callback();
}

// FLTK's value() runs no callback, so do_callback() is called to have the change handled like a
// drag of the slider.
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
    // When syncPair returns false the call ends here and Dialog is not told.
    if ((widget == searchWindowInput || widget == searchWindowSlider) &&
        !syncPair(widget, *searchWindowInput, *searchWindowSlider))
        return;
    if ((widget == pyramidLevelInput || widget == pyramidLevelSlider) &&
        !syncPair(widget, *pyramidLevelInput, *pyramidLevelSlider))
        return;
    Dialog::widgetChanged(widget);
}
