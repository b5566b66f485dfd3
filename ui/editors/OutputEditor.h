#pragma once

#include "ui/editors/StageEditor.h"

#include <functional>
#include <memory>

class Output;
class OutputDialog;

// Edits the output stage's drawing switches and trail length in its OutputDialog.
class OutputEditor : public StageEditor {
public:
    // processImage runs the chain on the current frame again after the dialog applied.
    OutputEditor(Output& output, std::function<void()> processImage);
    ~OutputEditor() override;

    // Creates the dialog on first use, loads the three switches and the trail length (which
    // schedules no apply) and shows it.
    void show() override;
    // Null until the first show().
    OutputDialog* getDialog() const { return dialog.get(); }

private:
    void apply();

    Output& output;
    std::function<void()> processImage;
    std::unique_ptr<OutputDialog> dialog;
};
