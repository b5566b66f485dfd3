#pragma once

#include "ui/dialogs/RecordingDialog.h"

#include <functional>
#include <map>
#include <memory>

class Image;
class Process;
class StageEditor;

// The editors of the stages of one chain, keyed by stage, each created on first use: an
// OutputEditor for the Output, a RecordingEditor for a Recording, a TrackingEditor for a
// Tracking and a PreparationEditor for a Preparation; other stages have nothing to set up. The
// stages must outlive their editors: clear() before a chain is freed. The editors get what they
// need from the program that runs the chain: running it on the current frame again after a
// dialog applied (every editor), that frame (the preparation's channels) and the scale (the
// recording's threshold in length units).
class StageEditors {
public:
    // currentFrame must outlive the editors.
    StageEditors(std::function<void()> processImage, const Image& currentFrame,
                 RecordingDialog::ScaleSource scale);
    ~StageEditors();
    StageEditors(const StageEditors&) = delete;
    StageEditors& operator=(const StageEditors&) = delete;

    // The stage's editor, created on the first call; null for a stage of a kind without one.
    StageEditor* editorOf(Process& stage);
    // The editor already made for the stage, or null.
    StageEditor* findEditor(const Process& stage) const;
    // Shows the stage's set-up (StageEditor::show); nothing for a stage without one.
    void show(Process& stage);
    // Tells every editor made so far about the frame the chain is run on.
    void frameShown(const Image& frame);
    // Closes and frees every editor.
    void clear();

private:
    std::unique_ptr<StageEditor> makeEditor(Process& stage) const;

    std::function<void()> processImage;
    const Image& currentFrame;
    RecordingDialog::ScaleSource scale;
    std::map<const Process*, std::unique_ptr<StageEditor>> editors;
};
