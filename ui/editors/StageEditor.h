#pragma once

class Image;

// The set-up of one stage of the chain: its dialogs, created on first use, and the actions that
// carry their values into the stage. The stage knows nothing of its editor; the editor refers to
// the stage, which must outlive it.
class StageEditor {
public:
    virtual ~StageEditor() = default;

    // Loads the stage's settings into the dialog and shows it.
    virtual void show() = 0;
    // The program runs the chain on this frame (as it came from the source) and shows the
    // result. The default does nothing.
    virtual void frameShown(const Image& frame);

protected:
    StageEditor() = default;
    StageEditor(const StageEditor&) = delete;
    StageEditor& operator=(const StageEditor&) = delete;
};
