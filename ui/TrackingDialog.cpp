/*
 * Extends the tracker's dialog with the settings for following a point: cluster, density, range,
 * key frame and termination criteria. The constructor appends its rows below those the base class
 * laid out, then fills each field from its slider, which holds the value. widgetChanged deals with
 * the pairs added here and passes the rest down to TrackerDialog, which does the same for its own
 * two. The criteria live in a second dialog that is made when first asked for.
 */
#include "ui/TrackingDialog.h"

#include "process/TermCriteria.h"
#include "ui/TermCriteriaDialog.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

TrackingDialog::TrackingDialog(int width, const std::string& title) : TrackerDialog(width, title) {
    // Makes this window FLTK's current group again, so that the widgets created below become its
    // children.
    begin();
    // The base constructor has already set the height, so h() is the lower edge of its rows and
    // the new ones start a gap below.
    int y = h() + rowGap;
    clusterInput = addNumberRow<Fl_Int_Input>(
        y,
        {"Cluster Window Size",
         "0 to 50 px: the side of the square around the point whose points are followed with it; "
         "0 follows the point alone",
         0.0, 50.0, 1.0, "[px] x [px]", "0 to 50 px"},
        clusterSlider);
    y += 2 * rowHeight + rowGap;
    densityInput = addNumberRow<Fl_Float_Input>(
        y,
        {"Density", "0 to 100 %: the share of the cluster window's pixels followed", 0.0, 100.0,
         1.0, "[%]", "0 to 100 %"},
        densitySlider);
    y += 2 * rowHeight + rowGap;
    rangeInput = addNumberRow<Fl_Int_Input>(
        y,
        {"Range",
         "1 to 50 px: how far the cluster's points may move apart from the point's own step and "
         "still count",
         1.0, 50.0, 1.0, "[px]", "1 to 50 px"},
        rangeSlider);
    y += 2 * rowHeight + rowGap;
    keyFrameButton =
        new Fl_Check_Button(valueX(), y, valueWidth(), rowHeight, "Refine Against Key Frame");
    keyFrameButton->callback(widgetCallback, keyFrameButton);
    keyFrameButton->tooltip("Measure the point against the frame where it was picked, so that "
                            "its error does not grow with the length of the recording");
    // The check box takes a single row and no gap, so the renewal threshold that belongs to it
    // follows directly; a number row moves y by two rows and a gap.
    y += rowHeight;
    renewalInput = addNumberRow<Fl_Float_Input>(
        y,
        {"Renewal Threshold",
         "0 to 1: below this match score of the point's window against the key frame's, the key "
         "frame is renewed with the current frame",
         0.0, 1.0, 0.01, "[match score]", "0 to 1, in steps of 0.01"},
        renewalSlider);
    y += 2 * rowHeight + rowGap;
    criteriaButton = new Fl_Button(valueX(), y, valueWidth(), rowHeight, "Termination Criteria...");
    criteriaButton->callback(widgetCallback, criteriaButton);
    endLayout(*criteriaButton);
    syncInputFromSlider(*clusterSlider, *clusterInput);
    syncInputFromSlider(*densitySlider, *densityInput);
    syncInputFromSlider(*rangeSlider, *rangeInput);
    syncInputFromSlider(*renewalSlider, *renewalInput);
}

// Defined here, where TermCriteriaDialog is a complete type, because the unique_ptr member needs
// that to delete it.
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
    // No callback is run, unlike in the slider setters: the box has no partner field to fill.
    keyFrameButton->value(on);
}

void TrackingDialog::setRenewalThreshold(double threshold) {
    renewalSlider->value(threshold);
    renewalSlider->do_callback();
}

bool TrackingDialog::isKeyFrameRefined() const {
    return keyFrameButton->value() != 0;
}

double TrackingDialog::getRenewalThreshold() const {
    return renewalSlider->value();
}

TermCriteriaDialog& TrackingDialog::getTermCriteriaDialog() {
    // Built on the first call and kept, so later calls return the same dialog with its state; the
    // types are therefore added just once.
    if (!criteriaDialog) {
        criteriaDialog = std::make_unique<TermCriteriaDialog>(w());
        for (int type = 1; type <= 3; ++type) {
            std::string name;
            // A number that typeName does not know adds no entry.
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
    // After showing the criteria the call still goes on to the base class, as for the other
    // widgets.
    if (widget == criteriaButton)
        getTermCriteriaDialog().show();
    TrackerDialog::widgetChanged(widget);
}
