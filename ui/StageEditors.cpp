#include "ui/StageEditors.h"

#include "process/Output.h"
#include "process/Preparation.h"
#include "process/Recording.h"
#include "process/Tracking.h"
#include "ui/OutputEditor.h"
#include "ui/PreparationEditor.h"
#include "ui/RecordingEditor.h"
#include "ui/TrackingEditor.h"

namespace {

// An editor of class Editor for a stage of class Stage; null for a stage of another class.
template <class Stage, class Editor> std::unique_ptr<StageEditor> editorFor(Process& stage) {
    auto* kind = dynamic_cast<Stage*>(&stage);
    if (!kind)
        return nullptr;
    return std::make_unique<Editor>(*kind);
}

using MakeEditor = std::unique_ptr<StageEditor> (*)(Process& stage);

// One entry per stage kind with a set-up.
const MakeEditor editorKinds[] = {
    editorFor<Output, OutputEditor>,
    editorFor<Recording, RecordingEditor>,
    editorFor<Tracking, TrackingEditor>,
    editorFor<Preparation, PreparationEditor>,
};

std::unique_ptr<StageEditor> makeEditor(Process& stage) {
    for (const MakeEditor make : editorKinds)
        if (std::unique_ptr<StageEditor> made = make(stage))
            return made;
    return nullptr;
}

} // namespace

StageEditors::StageEditors() = default;

StageEditors::~StageEditors() = default;

StageEditor* StageEditors::editorOf(Process& stage) {
    if (StageEditor* editor = findEditor(stage))
        return editor;
    std::unique_ptr<StageEditor> made = makeEditor(stage);
    if (!made)
        return nullptr;
    StageEditor* editor = made.get();
    editors.emplace(&stage, std::move(made));
    return editor;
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
    editors.clear();
}
