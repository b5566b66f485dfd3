#pragma once

#include "ui/dialogs/TrackerDialog.h"

#include <memory>
#include <string>

class Fl_Button;
class Fl_Check_Button;
class Fl_Float_Input;
class Fl_Int_Input;
class Fl_Slider;
class TermCriteriaDialog;

// The set-up dialog of the tracking stage: the tracker's part, then "Cluster Window Size" (0 to
// 50 pixels), "Density" (0 to 100 per cent) and "Range" (1 to 50 pixels), each an input
// mirroring the slider below it, the "Refine Against Key Frame" switch with its "Renewal
// Threshold" (the match score, 0 to 1, below which the key frame is renewed), and the
// "Termination Criteria..." button, which shows the termination-criteria dialog that this
// dialog owns.
class TrackingDialog : public TrackerDialog {
public:
    TrackingDialog(int width, const std::string& title);
    ~TrackingDialog() override;

    // Sets the slider and runs its callback, as a user change would.
    void setClusterWinSize(unsigned size);
    // Per cent.
    void setDensity(double density);
    void setRange(unsigned range);
    // Sets the switch without a callback, as the output dialog's switches are set.
    void setKeyFrameRefined(bool on);
    void setAffineKeyFrameMatch(bool on);
    void setReacquiring(bool on);
    void setRenewalThreshold(double threshold);

    // The slider values.
    double getClusterWinSize() const;
    double getDensity() const;
    double getRange() const;
    bool isKeyFrameRefined() const;
    bool isAffineKeyFrameMatch() const;
    bool isReacquiring() const;
    double getRenewalThreshold() const;

    // Created on the first call, as wide as this dialog, listing the kinds of the termination
    // criteria by name in the order 1, 2, 3.
    TermCriteriaDialog& getTermCriteriaDialog();

    void widgetChanged(void* widget) override;

private:
    Fl_Int_Input* clusterInput;
    Fl_Slider* clusterSlider;
    Fl_Float_Input* densityInput;
    Fl_Slider* densitySlider;
    Fl_Int_Input* rangeInput;
    Fl_Slider* rangeSlider;
    Fl_Check_Button* keyFrameButton;
    Fl_Check_Button* affineButton;
    Fl_Check_Button* reacquireButton;
    Fl_Float_Input* renewalInput;
    Fl_Slider* renewalSlider;
    Fl_Button* criteriaButton;
    std::unique_ptr<TermCriteriaDialog> criteriaDialog;
};
