/*
 * Loads the output stage's switches and trail length into a dialog at each show() and writes them
 * back when the dialog's action runs. The StageUpdate added on first use calls apply(), then runs
 * the chain again.
 */
#include "ui/editors/OutputEditor.h"

#include "process/Output.h"
#include "ui/dialogs/OutputDialog.h"
#include "ui/editors/StageUpdate.h"

OutputEditor::OutputEditor(Output& output, std::function<void()> processImage)
    : output(output), processImage(std::move(processImage)) {}

// Defined here because destroying the unique_ptr needs OutputDialog complete, and the header only
// declares it.
OutputEditor::~OutputEditor() = default;

void OutputEditor::show() {
    if (!dialog) {
        dialog = std::make_unique<OutputDialog>(480, output.getName());
        dialog->addAction(StageUpdate(processImage, [this] { apply(); }));
    }
    dialog->setTrackingPointDrawn(output.isPointDrawn());
    dialog->setScaleDrawn(output.isScaleDrawn());
    dialog->setTextualOutput(output.isTraceEnabled());
    dialog->setTrailLength(output.getTrailLength());
    dialog->show();
}

void OutputEditor::apply() {
    output.setPointDrawn(dialog->isTrackingPointDrawn());
    output.setScaleDrawn(dialog->isScaleDrawn());
    output.setTraceEnabled(dialog->isTextualOutput());
    // A new length starts the trail again; the same length keeps what it holds.
    if (dialog->getTrailLength() != output.getTrailLength())
        output.setTrailLength(dialog->getTrailLength());
}
