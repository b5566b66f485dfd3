/*
 * Finds or makes the editor that sets up a given stage. editorOf() looks in the map first, then
 * lets makeEditor() try the table of makers, each of which recognises one stage class by
 * dynamic_cast; what is made goes into the map and stays until clear() or destruction. show() goes
 * through editorOf() and so may create an editor, while frameShown() reaches only those already
 * made.
 */
#include "ui/editors/StageEditors.h"

#include "process/Output.h"
#include "process/filters/Preparation.h"
#include "process/records/Recording.h"
#include "process/tracking/Tracking.h"
#include "ui/editors/OutputEditor.h"
#include "ui/editors/PreparationEditor.h"
#include "ui/editors/RecordingEditor.h"
#include "ui/editors/TrackingEditor.h"

namespace {

// What an editor is made with: the stage, and what the program hands to the editors.
struct EditorContext {
    // The context refers to what StageEditors holds and is used only while makeEditor() runs; the
    // editors take their own copies of the functions.
    const std::function<void()>& processImage;
    const Image& currentFrame;
    const RecordingDialog::ScaleSource& scale;
};

using MakeEditor = std::unique_ptr<StageEditor> (*)(Process& stage, const EditorContext& context);

// One entry per stage kind with a set-up: null for a stage of another class.
const MakeEditor editorKinds[] = {
    [](Process& stage, const EditorContext& context) -> std::unique_ptr<StageEditor> {
        auto* output = dynamic_cast<Output*>(&stage);
        return output ? std::make_unique<OutputEditor>(*output, context.processImage) : nullptr;
    },
    [](Process& stage, const EditorContext& context) -> std::unique_ptr<StageEditor> {
        auto* recording = dynamic_cast<Recording*>(&stage);
        return recording ? std::make_unique<RecordingEditor>(*recording, context.scale,
                                                             context.processImage)
                         : nullptr;
    },
    [](Process& stage, const EditorContext& context) -> std::unique_ptr<StageEditor> {
        auto* tracking = dynamic_cast<Tracking*>(&stage);
        return tracking ? std::make_unique<TrackingEditor>(*tracking, context.processImage)
                        : nullptr;
    },
    [](Process& stage, const EditorContext& context) -> std::unique_ptr<StageEditor> {
        auto* preparation = dynamic_cast<Preparation*>(&stage);
        return preparation ? std::make_unique<PreparationEditor>(*preparation, context.currentFrame,
                                                                 context.processImage)
                           : nullptr;
    },
};

} // namespace

StageEditors::StageEditors(std::function<void()> processImage, const Image& currentFrame,
                           RecordingDialog::ScaleSource scale)
    : processImage(std::move(processImage)), currentFrame(currentFrame), scale(std::move(scale)) {}

StageEditors::~StageEditors() = default;

StageEditor* StageEditors::editorOf(Process& stage) {
    if (StageEditor* editor = findEditor(stage))
        return editor;
    std::unique_ptr<StageEditor> made = makeEditor(stage);
    // Nothing is stored for a stage without a set-up, so each call for it goes through the table
    // again.
    if (!made)
        return nullptr;
    // Taken before the move, which leaves made null.
    StageEditor* editor = made.get();
    editors.emplace(&stage, std::move(made));
    return editor;
}

std::unique_ptr<StageEditor> StageEditors::makeEditor(Process& stage) const {
    const EditorContext context{processImage, currentFrame, scale};
    // The first maker that accepts the stage wins. Since dynamic_cast also accepts derived
    // classes, an entry for a class derived from another listed one has to stand before it.
    for (const MakeEditor make : editorKinds)
        if (std::unique_ptr<StageEditor> made = make(stage, context))
            return made;
    return nullptr;
}

StageEditor* StageEditors::findEditor(const Process& stage) const {
    // The key is the stage's address, so an editor left behind by a freed stage could be found for
    // a new one at the same address.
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
    editors.clear();
}
