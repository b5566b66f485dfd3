#pragma once

#include "ui/StageEditor.h"

#include <memory>

class Recording;
class RecordingDialog;

// Edits the recording's threshold, frequency and image recording in its RecordingDialog.
class RecordingEditor : public StageEditor {
public:
    explicit RecordingEditor(Recording& recording);
    ~RecordingEditor() override;

    // Creates the dialog on first use, loads the current settings into it and shows it.
    void show() override;
    // Null until the first show().
    RecordingDialog* getDialog() const { return dialog.get(); }

private:
    void apply();

    Recording& recording;
    std::unique_ptr<RecordingDialog> dialog;
};
