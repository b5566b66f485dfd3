#include "ui/TrackingDialog.h"

#include "process/TermCriteria.h"
#include "ui/TermCriteriaDialog.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

TrackingDialog::TrackingDialog(int width, const std::string& title) : TrackerDialog(width, title) {
    begin();
    int y = h() + rowGap;
    clusterInput = new Fl_Int_Input(valueX(), y, valueWidth(), rowHeight, "Cluster Window Size");
    clusterInput->callback(widgetCallback, clusterInput);
    clusterInput->tooltip("0 to 50 px: the side of the square around the point whose points are "
                          "followed with it; 0 follows the point alone");
    y += rowHeight;
    clusterSlider =
        new Fl_Slider(FL_HOR_NICE_SLIDER, valueX(), y, valueWidth(), rowHeight, "[px] x [px]");
    clusterSlider->align(FL_ALIGN_LEFT);
    clusterSlider->bounds(0.0, 50.0);
    clusterSlider->step(1.0);
    clusterSlider->callback(widgetCallback, clusterSlider);
    clusterSlider->tooltip("0 to 50 px");
    y += rowHeight + rowGap;
    densityInput = new Fl_Float_Input(valueX(), y, valueWidth(), rowHeight, "Density");
    densityInput->callback(widgetCallback, densityInput);
    densityInput->tooltip("0 to 100 %: the share of the cluster window's pixels followed");
    y += rowHeight;
    densitySlider = new Fl_Slider(FL_HOR_NICE_SLIDER, valueX(), y, valueWidth(), rowHeight, "[%]");
    densitySlider->align(FL_ALIGN_LEFT);
    densitySlider->bounds(0.0, 100.0);
    densitySlider->step(1.0);
    densitySlider->callback(widgetCallback, densitySlider);
    densitySlider->tooltip("0 to 100 %");
    y += rowHeight + rowGap;
    rangeInput = new Fl_Int_Input(valueX(), y, valueWidth(), rowHeight, "Range");
    rangeInput->callback(widgetCallback, rangeInput);
    rangeInput->tooltip("1 to 50 px: how far the cluster's points may move apart from the "
                        "point's own step and still count");
    y += rowHeight;
    rangeSlider = new Fl_Slider(FL_HOR_NICE_SLIDER, valueX(), y, valueWidth(), rowHeight, "[px]");
    rangeSlider->align(FL_ALIGN_LEFT);
    rangeSlider->bounds(1.0, 50.0);
    rangeSlider->step(1.0);
    rangeSlider->value(1.0);
    rangeSlider->callback(widgetCallback, rangeSlider);
    rangeSlider->tooltip("1 to 50 px");
    y += rowHeight + rowGap;
    keyFrameButton =
        new Fl_Check_Button(valueX(), y, valueWidth(), rowHeight, "Refine Against Key Frame");
    keyFrameButton->callback(widgetCallback, keyFrameButton);
    keyFrameButton->tooltip("Measure the point against the frame where it was picked, so that "
                            "its error does not grow with the length of the recording");
    y += rowHeight;
    renewalInput = new Fl_Float_Input(valueX(), y, valueWidth(), rowHeight, "Renewal Threshold");
    renewalInput->callback(widgetCallback, renewalInput);
    renewalInput->tooltip("0 to 1: below this match score of the point's window against the key "
                          "frame's, the key frame is renewed with the current frame");
    y += rowHeight;
    renewalSlider =
        new Fl_Slider(FL_HOR_NICE_SLIDER, valueX(), y, valueWidth(), rowHeight, "[match score]");
    renewalSlider->align(FL_ALIGN_LEFT);
    renewalSlider->bounds(0.0, 1.0);
    renewalSlider->step(0.01);
    renewalSlider->callback(widgetCallback, renewalSlider);
    renewalSlider->tooltip("0 to 1, in steps of 0.01");
    y += rowHeight + rowGap;
    criteriaButton = new Fl_Button(valueX(), y, valueWidth(), rowHeight, "Termination Criteria...");
    criteriaButton->callback(widgetCallback, criteriaButton);
    endLayout(*criteriaButton);
    syncInputFromSlider(*clusterSlider, *clusterInput);
    syncInputFromSlider(*densitySlider, *densityInput);
    syncInputFromSlider(*rangeSlider, *rangeInput);
    syncInputFromSlider(*renewalSlider, *renewalInput);
}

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
    if (!criteriaDialog) {
        criteriaDialog = std::make_unique<TermCriteriaDialog>(w());
        for (int type = 1; type <= 3; ++type) {
            std::string name;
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
    if (widget == criteriaButton)
        getTermCriteriaDialog().show();
    TrackerDialog::widgetChanged(widget);
}
