#pragma once

#include "ui/editors/StageEditor.h"

#include <functional>
#include <memory>

class Tracking;
class TrackingDialog;

// Edits the tracking stage and its tracker in a TrackingDialog, and the tracker's termination
// criteria in the dialog's TermCriteriaDialog.
class TrackingEditor : public StageEditor {
public:
    // processImage runs the chain on the current frame again after a dialog applied.
    TrackingEditor(Tracking& tracking, std::function<void()> processImage);
    ~TrackingEditor() override;

    // Creates the dialog on first use, loads the settings into it and its termination-criteria
    // dialog (which schedules one apply in each) and shows it.
    void show() override;
    // Null until the first show().
    TrackingDialog* getDialog() const { return dialog.get(); }

private:
    void apply();
    void applyTermCriteria();

    Tracking& tracking;
    std::function<void()> processImage;
    std::unique_ptr<TrackingDialog> dialog;
};
