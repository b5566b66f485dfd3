#pragma once

#include "ui/editors/StageEditor.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

class Dialog;
class Filter;
class Preparation;
class PreparationDialog;

// Edits the preparation stage: the channel and the selected filter of each slot in a
// PreparationDialog, and the parameters of every filter of a kind with parameters in the dialog
// FilterDialogRegistry makes for its kind, which the PreparationDialog's "Setup..." buttons
// show. The dialog's presets are "No Filter" (no filter in any slot) and "Default" (the filters
// a new stage selects: Threshold, Erode, No Filter); a preset selects filters and leaves their
// parameters as they are. The filter dialogs are created hidden with the editor, showing their
// filters' values. While the PreparationDialog exists it lists the channels of the frames the
// program shows. When the stage has read new filters (Preparation::getFilterGeneration), the
// editor makes their dialogs at the next show() or frame.
class PreparationEditor : public StageEditor {
public:
    static constexpr int slots = 3;

    // currentFrame is the frame the program runs the chain on, as it came from its source; it
    // must outlive the editor. processImage runs the chain on it again after a dialog applied.
    PreparationEditor(Preparation& preparation, const Image& currentFrame,
                      std::function<void()> processImage);
    // The set-up dialog goes before the filter dialogs its items refer to.
    ~PreparationEditor() override;

    // Creates the set-up dialog on first use, loads the channels of the current frame,
    // the channel and the selected filters into it (which schedules one apply) and shows it.
    void show() override;
    // Lists the frame's channels in the set-up dialog (emptied for a frame without pixels) and
    // selects the stage's channel, unless the user's choice there is not applied yet. The list
    // is rebuilt only when the frame's names differ from those listed, so that a steady stream
    // of frames neither allocates nor rebuilds a menu the user may have open.
    void frameShown(const Image& frame) override;

    // The dialog of the slot's filter of that name; null when there is no such filter or its
    // kind has no parameters. std::out_of_range "PreparationEditor::findFilterDialog - Invalid
    // slot" for a slot other than 0 to 2.
    Dialog* findFilterDialog(int slot, const std::string& name) const;
    // Null until the first show().
    PreparationDialog* getDialog() const { return dialog.get(); }

private:
    using FilterDialogs = std::map<std::string, std::unique_ptr<Dialog>>;

    // Remakes the filter dialogs, and the set-up dialog's filter items and selection, when the
    // stage's filters are not those the dialogs were made for.
    void followTheStage();
    void makeFilterDialogs();
    std::unique_ptr<Dialog> makeFilterDialog(int slot, const std::string& name);
    // The slot's filter of that name while the stage holds the filters of generation madeFor;
    // null otherwise.
    Filter* currentFilter(int slot, const std::string& name, unsigned madeFor) const;
    // Lists each slot's filters in the set-up dialog and selects the chosen ones.
    void loadDialogFilters();
    void selectStageFilters();
    void apply();

    Preparation& preparation;
    const Image& currentFrame;
    std::function<void()> processImage;
    std::array<FilterDialogs, slots> filterDialogs;
    // The stage's filter generation the filter dialogs were made for.
    unsigned generation = 0;
    std::unique_ptr<PreparationDialog> dialog;
};
