/*
 * Copies the recording's settings into a dialog at each show() and back into the recording when
 * the dialog's action runs. The dialog is kept between shows, so loading again each time also
 * picks up settings changed elsewhere.
 */
#include "ui/editors/RecordingEditor.h"

#include "process/records/Recording.h"
#include "ui/dialogs/RecordingDialog.h"
#include "ui/editors/StageUpdate.h"

#include <cstdint>

RecordingEditor::RecordingEditor(Recording& recording, RecordingDialog::ScaleSource scale,
                                 std::function<void()> processImage)
    : recording(recording), scale(std::move(scale)), processImage(std::move(processImage)) {}

RecordingEditor::~RecordingEditor() = default;

void RecordingEditor::show() {
    if (!dialog) {
        dialog = std::make_unique<RecordingDialog>(RecordingDialog::defaultWidth,
                                                   recording.getName(), scale);
        // The action captures this; the editor owns the dialog and cannot be copied, so the
        // pointer holds as long as the dialog does.
        dialog->addAction(StageUpdate(processImage, [this] { apply(); }));
    }
    dialog->setPixelThreshold(recording.getPixelDistThreshold());
    dialog->setFrequency(recording.getRecordingFrequency());
    dialog->setImageRecordingEnabled(recording.isImageRecordingEnabled());
    dialog->setDirectory(recording.getRecordingDir());
    dialog->setFileType(recording.getRecordingType());
    dialog->show();
}

void RecordingEditor::apply() {
    recording.setPixelDistThreshold(static_cast<std::uint32_t>(dialog->getPixelThreshold()));
    recording.setRecordingFrequency(dialog->getFrequency());
    recording.setImageRecordingEnabled(dialog->isImageRecordingEnabled());
    recording.setRecordingDir(dialog->getDirectory());
    recording.setRecordingType(dialog->getFileType());
}
