#pragma once

#include "ui/dialogs/RecordingDialog.h"
#include "ui/editors/StageEditor.h"

#include <functional>
#include <memory>

class Recording;

// Edits the recording's threshold, frequency and image recording in its RecordingDialog.
class RecordingEditor : public StageEditor {
public:
    // The dialog converts lengths with the scale that scale returns; processImage runs the
    // chain on the current frame again after the dialog applied.
    RecordingEditor(Recording& recording, RecordingDialog::ScaleSource scale,
                    std::function<void()> processImage);
    ~RecordingEditor() override;

    // Creates the dialog on first use, loads the current settings into it and shows it.
    void show() override;
    // Null until the first show().
    RecordingDialog* getDialog() const { return dialog.get(); }

private:
    void apply();

    Recording& recording;
    RecordingDialog::ScaleSource scale;
    std::function<void()> processImage;
    std::unique_ptr<RecordingDialog> dialog;
};
