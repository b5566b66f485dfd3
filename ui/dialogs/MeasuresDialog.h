#pragma once

#include "process/records/Analysis.h"

#include <FL/Fl_Window.H>

#include <functional>
#include <string>
#include <vector>

class Fl_Box;
class Fl_Button;
class Fl_Check_Button;
class Fl_Choice;
class Fl_Float_Input;
class Fl_Hold_Browser;
class Fl_Int_Input;
class Fl_Widget;

// The "Measures" window: edits a copy of an Analysis. The list names the measures; Add makes
// one of the chosen kind (Distance, Strain, Angle, Angle to Horizontal) between the chosen
// points, with a gauge length for a strain (empty: the distance in the series' first Record),
// and Remove takes the selected one out. The strain unit, the "Derivatives" switch and the
// Savitzky-Golay window and order are edited beside it. OK writes the copy into the Analysis
// and hides the window; Cancel, or closing the window, hides it and leaves the Analysis as it
// was. Input that cannot be taken shows its message in the window, which stays open.
class MeasuresDialog : public Fl_Window {
public:
    static constexpr const char* title = "Measures";

    // The analysis is edited in place on OK; the dialog holds a reference to it.
    MeasuresDialog(int width, Analysis& analysis);
    ~MeasuresDialog() override;

    // Copies the analysis into the window, offers the points of those numbers for new measures
    // (in the order given) and shows the window.
    void open(const std::vector<unsigned>& pointNumbers);
    // Loads the analysis and the point numbers without showing the window.
    void load(const std::vector<unsigned>& pointNumbers);
    // Runs after OK has written the analysis (the owner saves or redraws); null for none.
    void setApplied(std::function<void()> applied);

    // What the buttons do.
    bool add();
    bool remove();
    // False, with the message shown and the analysis unchanged, when a field cannot be taken.
    bool ok();
    void cancel();

    // The analysis as edited so far.
    const Analysis& getEdited() const { return edited; }
    // The message shown; empty when there is none.
    std::string getMessage() const;

    Fl_Hold_Browser& getList() { return *list; }
    Fl_Choice& getKindChoice() { return *kindChoice; }
    Fl_Choice& getFirstChoice() { return *firstChoice; }
    Fl_Choice& getSecondChoice() { return *secondChoice; }
    Fl_Choice& getThirdChoice() { return *thirdChoice; }
    Fl_Float_Input& getGaugeInput() { return *gaugeInput; }
    Fl_Button& getAddButton() { return *addButton; }
    Fl_Button& getRemoveButton() { return *removeButton; }
    Fl_Choice& getStrainUnitChoice() { return *strainUnitChoice; }
    Fl_Check_Button& getDerivativesButton() { return *derivativesButton; }
    Fl_Int_Input& getWindowInput() { return *windowInput; }
    Fl_Int_Input& getOrderInput() { return *orderInput; }
    Fl_Button& getOkButton() { return *okButton; }
    Fl_Button& getCancelButton() { return *cancelButton; }

private:
    static void widgetCallback(Fl_Widget* widget, void* dialog);
    void widgetChanged(Fl_Widget* widget);
    // Activates the fields the chosen kind uses.
    void updateFields();
    void showMeasures();
    void showMessage(const std::string& text);
    // The point number a point choice shows; 0 when none is chosen.
    unsigned chosenPoint(const Fl_Choice& choice) const;

    Analysis& analysis;
    Analysis edited;
    std::vector<unsigned> points;
    std::function<void()> applied;
    std::string message;

    Fl_Hold_Browser* list;
    Fl_Choice* kindChoice;
    Fl_Choice* firstChoice;
    Fl_Choice* secondChoice;
    Fl_Choice* thirdChoice;
    Fl_Float_Input* gaugeInput;
    Fl_Button* addButton;
    Fl_Button* removeButton;
    Fl_Choice* strainUnitChoice;
    Fl_Check_Button* derivativesButton;
    Fl_Int_Input* windowInput;
    Fl_Int_Input* orderInput;
    Fl_Box* messageBox;
    Fl_Button* okButton;
    Fl_Button* cancelButton;
};
