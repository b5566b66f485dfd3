/*
 * Makes a stage's editor when it is first asked for and keeps it under the stage's address, so
 * later requests get the same one. show() goes through editorOf, which tries findEditor and then
 * makeEditor. frameShown reaches just the editors made so far and creates none.
 */
#include "ui/StageEditors.h"

#include "process/Output.h"
#include "process/Preparation.h"
#include "process/Recording.h"
#include "process/Tracking.h"
#include "ui/OutputEditor.h"
#include "ui/PreparationEditor.h"
#include "ui/RecordingEditor.h"
#include "ui/TrackingEditor.h"

StageEditors::StageEditors(std::function<void()> processImage, const Image& currentFrame,
                           RecordingDialog::ScaleSource scale)
    : processImage(std::move(processImage)), currentFrame(currentFrame), scale(std::move(scale)) {}

StageEditors::~StageEditors() = default;

StageEditor* StageEditors::editorOf(Process& stage) {
    if (StageEditor* editor = findEditor(stage))
        return editor;
    std::unique_ptr<StageEditor> made = makeEditor(stage);
    // A stage of no known kind stores nothing, and show() then does nothing for it.
    if (!made)
        return nullptr;
    // The plain pointer is taken before the move empties made; the map owns the editor from then
    // on.
    StageEditor* editor = made.get();
    editors.emplace(&stage, std::move(made));
    return editor;
}

std::unique_ptr<StageEditor> StageEditors::makeEditor(Process& stage) const {
    if (auto* output = dynamic_cast<Output*>(&stage))
        return std::make_unique<OutputEditor>(*output, processImage);
    if (auto* recording = dynamic_cast<Recording*>(&stage))
        return std::make_unique<RecordingEditor>(*recording, scale, processImage);
    if (auto* tracking = dynamic_cast<Tracking*>(&stage))
        return std::make_unique<TrackingEditor>(*tracking, processImage);
    if (auto* preparation = dynamic_cast<Preparation*>(&stage))
        return std::make_unique<PreparationEditor>(*preparation, currentFrame, processImage);
    return nullptr;
}

StageEditor* StageEditors::findEditor(const Process& stage) const {
    const auto item = editors.find(&stage);
    return item == editors.end() ? nullptr : item->second.get();
}

void StageEditors::show(Process& stage) {
    if (StageEditor* editor = editorOf(stage))
        editor->show();
}

void StageEditors::frameShown(const Image& frame) {
    for (auto& item : editors)
        item.second->frameShown(frame);
}

void StageEditors::clear() {
    // Destroys the editors, so pointers from editorOf end here. An entry left behind for a
    // destroyed stage could be found by a new stage at the same address.
    editors.clear();
}
