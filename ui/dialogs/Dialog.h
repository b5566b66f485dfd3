#pragma once

#include "process/Setting.h"

#include <FL/Fl_Window.H>

#include <memory>
#include <string>

class Fl_Choice;
class Fl_Input;
class Fl_Slider;
class Fl_Valuator;
class Fl_Widget;
class Timer;

// A set-up window: one column of value widgets and one Action. There are no OK or Apply
// buttons: every change of a widget schedules the action half a second later, and the action
// copies the dialog's values into its owner. Closing the window only hides it.
class Dialog : public Fl_Window {
public:
    // Applies a dialog's values to the dialog's owner. Holds pointers to the owner and the
    // dialog that it does not own.
    class Action {
    public:
        virtual ~Action() = default;
        virtual Action* clone() const = 0;
        virtual void execute() = 0;
    };

    static constexpr double labelRatio = 0.33;
    static constexpr int rowHeight = 24;
    static constexpr int rowGap = 24;
    static constexpr double applyDelay = 0.5;

    Dialog(int width, int height, const std::string& title);
    // Cancels a pending apply, so that it never reaches a destroyed dialog.
    ~Dialog() override;

    // The timer that dialogs made from now on schedule their apply on and keep for their life;
    // null restores the toolkit's (tests).
    static void setTimer(Timer* timer);

    // Stores a clone of the action in place of the one held before.
    void addAction(const Action& action);
    const Action* getAction() const { return action.get(); }

    // A widget of this dialog changed: schedules the apply unless one is pending. Overrides
    // first bring paired widgets into agreement, then call this.
    virtual void widgetChanged(void* widget);

    // The callback of every value widget; its user data is the widget itself (or null).
    static void widgetCallback(Fl_Widget* widget, void* data);
    // The timeout that runs the dialog's action.
    static void applyAction(void* dialog);
    bool isApplyPending() const;
    // Drops a pending apply (values loaded into a dialog that its owner already holds).
    void cancelApply();

    // x and width of the value column for this dialog's width.
    int valueX() const { return static_cast<int>(w() * labelRatio); }
    int valueWidth() const { return static_cast<int>(w() * (1 - labelRatio)); }

    // The slider takes the input's number, clamped to its bounds but not rounded to its step.
    // Text that is not a number is refused: the input goes back to the slider's value and
    // false is returned.
    static bool syncSliderFromInput(Fl_Input& input, Fl_Valuator& slider);
    // The input shows the slider's value clamped to its bounds, in the shortest text of 16
    // significant digits.
    static void syncInputFromSlider(Fl_Valuator& slider, Fl_Input& input);
    // The pairing rule: brings the input and the slider into agreement after one of them (the
    // one named by changed) was changed. Returns false when the input's text was refused.
    static bool syncPair(void* changed, Fl_Input& input, Fl_Valuator& slider);

    // Reads a whole text as a finite number; false for text that is not one ("", "-", ".",
    // "1e", "nan", "inf").
    static bool readNumber(const char* text, double& value);
    // The text form of numbers in every dialog: 16 significant digits, shortest form.
    static std::string toText(double value);

    // Appends the label to a choice by the toolkit's rules ("|" splits it into several items, a
    // label already listed is not added twice) and activates the choice; an empty label does
    // nothing. Runs no callback.
    static void addChoiceItem(Fl_Choice& choice, const std::string& label);
    // Selects the first item of that label; no item is selected when none matches. Runs no
    // callback.
    static void selectChoiceItem(Fl_Choice& choice, const std::string& label);
    // The selected item's label; empty when no item is selected.
    static std::string choiceLabel(const Fl_Choice& choice);

protected:
    // One number setting of the value column, as its Setting describes it: an input labelled
    // with its label above a slider (FL_HOR_NICE_SLIDER) from lowest to highest (both times
    // shown) in steps of step that starts at the lowest, labelled on its left with the unit (no
    // label when null). The input has the setting's tooltip, the slider its range text; each
    // calls widgetCallback with itself. Adds the input (an Fl_Int_Input or an Fl_Float_Input) at
    // y and its slider at y + rowHeight to the group being built; returns the input and sets
    // slider.
    template <class Input> Input* addNumberRow(int y, const Setting& setting, Fl_Slider*& slider);

    // Ends the dialog's widgets and sets the window's height to the bottom edge of the widget
    // placed last.
    void endLayout(const Fl_Widget& last);

private:
    std::unique_ptr<Action> action;
    Timer* timer;
};
