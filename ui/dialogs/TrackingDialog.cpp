/*
 * Extends the tracker's window with three more number rows, three check buttons, a renewal
 * threshold and a button that opens a second dialog. A change enters the most derived
 * widgetChanged, which syncs this class's pairs, then goes to TrackerDialog for its own pairs and
 * on to Dialog. A refused text stops it at the pair concerned. The sliders hold the numbers that
 * the getters return, and the second dialog is built on first request and kept from then on.
 */
#include "ui/dialogs/TrackingDialog.h"

#include "process/tracking/TermCriteria.h"
#include "process/tracking/Tracking.h"
#include "ui/dialogs/TermCriteriaDialog.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

TrackingDialog::TrackingDialog(int width, const std::string& title) : TrackerDialog(width, title) {
    // Makes this window the current group again, so that the widgets created below become its
    // children.
    begin();
    // h() is the height the base constructor left, 120, so the first new row starts at 144 and the
    // button at the end stands at 504.
    int y = h() + rowGap;
    clusterInput = addNumberRow<Fl_Int_Input>(y, Tracking::Settings::clusterWinSize, clusterSlider);
    y += 2 * rowHeight + rowGap;
    densityInput =
        addNumberRow<Fl_Float_Input>(y, Tracking::Settings::clusterDensity, densitySlider);
    y += 2 * rowHeight + rowGap;
    rangeInput = addNumberRow<Fl_Int_Input>(y, Tracking::Settings::pixelRange, rangeSlider);
    y += 2 * rowHeight + rowGap;
    keyFrameButton = new Fl_Check_Button(valueX(), y, valueWidth(), rowHeight,
                                         Tracking::Settings::keyFrameRefined.label);
    keyFrameButton->callback(widgetCallback, keyFrameButton);
    keyFrameButton->tooltip(Tracking::Settings::keyFrameRefined.tooltip);
    y += rowHeight;
    affineButton = new Fl_Check_Button(valueX(), y, valueWidth(), rowHeight,
                                       Tracking::Settings::affineKeyFrameMatch.label);
    affineButton->callback(widgetCallback, affineButton);
    affineButton->tooltip(Tracking::Settings::affineKeyFrameMatch.tooltip);
    y += rowHeight;
    reacquireButton = new Fl_Check_Button(valueX(), y, valueWidth(), rowHeight,
                                          Tracking::Settings::reacquireLostPoints.label);
    reacquireButton->callback(widgetCallback, reacquireButton);
    reacquireButton->tooltip(Tracking::Settings::reacquireLostPoints.tooltip);
    y += rowHeight;
    renewalInput =
        addNumberRow<Fl_Float_Input>(y, Tracking::Settings::renewalThreshold, renewalSlider);
    y += 2 * rowHeight + rowGap;
    criteriaButton = new Fl_Button(valueX(), y, valueWidth(), rowHeight, "Termination Criteria...");
    criteriaButton->callback(widgetCallback, criteriaButton);
    endLayout(*criteriaButton);
    // The sliders already have their starting values; this writes them into the inputs, which
    // would otherwise stay blank until the first change.
    syncInputFromSlider(*clusterSlider, *clusterInput);
    syncInputFromSlider(*densitySlider, *densityInput);
    syncInputFromSlider(*rangeSlider, *rangeInput);
    syncInputFromSlider(*renewalSlider, *renewalInput);
}

// Defined here because destroying the owned criteria dialog needs its complete type, which this
// source file includes.
TrackingDialog::~TrackingDialog() = default;

void TrackingDialog::setClusterWinSize(unsigned size) {
    clusterSlider->value(static_cast<double>(size));
    clusterSlider->do_callback();
}

void TrackingDialog::setDensity(double density) {
    densitySlider->value(density);
    densitySlider->do_callback();
}

void TrackingDialog::setRange(unsigned range) {
    rangeSlider->value(static_cast<double>(range));
    rangeSlider->do_callback();
}

double TrackingDialog::getClusterWinSize() const {
    return clusterSlider->value();
}

double TrackingDialog::getDensity() const {
    return densitySlider->value();
}

double TrackingDialog::getRange() const {
    return rangeSlider->value();
}

void TrackingDialog::setKeyFrameRefined(bool on) {
    // Setting a check button in code runs no callback, so unlike the slider setters this schedules
    // no apply. The same holds for the other two check button setters.
    keyFrameButton->value(on);
}

void TrackingDialog::setRenewalThreshold(double threshold) {
    // value() only moves the slider; the callback on the next line brings the input's text into
    // line and passes the change on.
    renewalSlider->value(threshold);
    renewalSlider->do_callback();
}

bool TrackingDialog::isKeyFrameRefined() const {
    return keyFrameButton->value() != 0;
}

void TrackingDialog::setAffineKeyFrameMatch(bool on) {
    affineButton->value(on);
}

bool TrackingDialog::isAffineKeyFrameMatch() const {
    return affineButton->value() != 0;
}

void TrackingDialog::setReacquiring(bool on) {
    reacquireButton->value(on);
}

bool TrackingDialog::isReacquiring() const {
    return reacquireButton->value() != 0;
}

double TrackingDialog::getRenewalThreshold() const {
    return renewalSlider->value();
}

// The returned reference stays valid as long as this dialog lives, since the criteria dialog is
// created once and not replaced.
TermCriteriaDialog& TrackingDialog::getTermCriteriaDialog() {
    if (!criteriaDialog) {
        // Takes this window's width at the time of the first call; a later resize does not reach
        // it.
        criteriaDialog = std::make_unique<TermCriteriaDialog>(w());
        for (int type = 1; type <= 3; ++type) {
            std::string name;
            // A number without a name is left out of the choice, so an entry's position need not
            // be its type number less one.
            if (TermCriteria::typeName(type, name))
                criteriaDialog->addType(name);
        }
    }
    return *criteriaDialog;
}

void TrackingDialog::widgetChanged(void* widget) {
    if ((widget == clusterInput || widget == clusterSlider) &&
        !syncPair(widget, *clusterInput, *clusterSlider))
        return;
    if ((widget == densityInput || widget == densitySlider) &&
        !syncPair(widget, *densityInput, *densitySlider))
        return;
    if ((widget == rangeInput || widget == rangeSlider) &&
        !syncPair(widget, *rangeInput, *rangeSlider))
        return;
    if ((widget == renewalInput || widget == renewalSlider) &&
        !syncPair(widget, *renewalInput, *renewalSlider))
        return;
    // Showing the window does not end the method: the button's click goes on to the base classes
    // like other changes.
    if (widget == criteriaButton)
        getTermCriteriaDialog().show();
    TrackerDialog::widgetChanged(widget);
}
