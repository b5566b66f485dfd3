#pragma once

#include "ui/dialogs/Dialog.h"

#include <string>

class Fl_Choice;
class Fl_Float_Input;
class Fl_Int_Input;
class Fl_Slider;

// "Termination Criteria": "Max. Iterations" (1 to 1000 in steps of 10) and "Epsilon" (0 to 0.1
// in steps of 0.005), each an input mirroring the slider below it, and the kind of the
// criteria ("Type"), chosen by its display name.
class TermCriteriaDialog : public Dialog {
public:
    explicit TermCriteriaDialog(int width);

    // Sets the slider and runs its callback, as a user change would.
    void setMaxIterations(unsigned maxIterations);
    void setEpsilon(double epsilon);
    // Appends a kind's name (Dialog::addChoiceItem).
    void addType(const std::string& label);
    // Selects the first kind of that name, none when no name matches. Runs no callback.
    void selectType(const std::string& label);

    // The slider values.
    double getMaxIterations() const;
    double getEpsilon() const;
    // The selected kind's name; empty when none is selected.
    std::string getType() const;

    void widgetChanged(void* widget) override;

private:
    Fl_Int_Input* iterationsInput;
    Fl_Slider* iterationsSlider;
    Fl_Float_Input* epsilonInput;
    Fl_Slider* epsilonSlider;
    Fl_Choice* typeChoice;
};
