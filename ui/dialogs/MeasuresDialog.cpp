/*
 * Runs an edit session on a working copy of an Analysis. load() copies the Analysis into edited
 * and fills the fields, add() and remove() change the measures of the copy, and ok() checks the
 * smoothing fields and writes the copy back. The strain unit, derivatives and smoothing fields are
 * read in ok() alone, so until then edited holds their loaded values. The point choices and points
 * share one index, so load() refills them together. A refused input goes through showMessage and
 * returns false with the window still open.
 */
#include "ui/dialogs/MeasuresDialog.h"

#include "process/records/SavitzkyGolay.h"
#include "ui/dialogs/Dialog.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Return_Button.H>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

constexpr int rowHeight = Dialog::rowHeight;
constexpr int gap = 8;
constexpr int listRows = 6;
constexpr int messageRows = 2;

// The kinds in the order of the kind choice.
constexpr Measure::Kind kinds[] = {Measure::Kind::Distance, Measure::Kind::Strain,
                                   Measure::Kind::Angle, Measure::Kind::Inclination};
// The positions are the item indices of the strain unit choice: load() and ok() both count on
// Percent being item 1.
constexpr Measure::StrainUnit strainUnits[] = {Measure::StrainUnit::Microstrain,
                                               Measure::StrainUnit::Percent};

constexpr const char* noPointsText = "There are no followed points to measure between.";
constexpr const char* distinctText = "Choose different points.";
constexpr const char* gaugeText =
    "The gauge length must be a number above 0, or empty for the distance in the first Record.";
constexpr const char* fullText = "There can be at most 64 measures.";
constexpr const char* selectText = "Select the measure to remove.";
constexpr const char* windowText = "The window must be an odd number of samples from 3 to 51.";
constexpr const char* orderText = "The order must be from 1 to 5 and below the window.";

// A whole number typed into an input; false for anything else.
bool readWhole(const char* text, unsigned& value) {
    // The range is tested before the cast, as converting a negative or too large double to
    // unsigned is undefined. "7" gives 7, while "7.5" differs from its floor and is refused; a NaN
    // is refused too, being unequal to itself.
    double number = 0.0;
    if (!Dialog::readNumber(text, number) || number < 0 || number > 1e6 ||
        number != std::floor(number))
        return false;
    value = static_cast<unsigned>(number);
    return true;
}

void setActive(Fl_Widget& widget, bool active) {
    if (active)
        widget.activate();
    else
        widget.deactivate();
}

} // namespace

// The window starts with height 0 and y runs down the rows as they are made, so a new row needs
// only its own step of y.
MeasuresDialog::MeasuresDialog(int width, Analysis& analysis)
    : Fl_Window(width, 0, title), analysis(analysis), edited(analysis) {
    const int x = static_cast<int>(width * Dialog::labelRatio);
    const int w = static_cast<int>(width * (1 - Dialog::labelRatio));
    int y = 0;
    list = new Fl_Hold_Browser(x, y, w, listRows * rowHeight, "Measures");
    list->align(FL_ALIGN_LEFT);
    y += listRows * rowHeight;
    removeButton = new Fl_Button(x, y, w, rowHeight, "Remove");
    removeButton->tooltip("Takes the selected measure out of the list");
    y += rowHeight + gap;
    kindChoice = new Fl_Choice(x, y, w, rowHeight, "Kind");
    for (Measure::Kind kind : kinds)
        Dialog::addChoiceItem(*kindChoice, Measure::kindLabel(kind));
    kindChoice->value(0);
    y += rowHeight;
    firstChoice = new Fl_Choice(x, y, w, rowHeight, "First Point");
    y += rowHeight;
    secondChoice = new Fl_Choice(x, y, w, rowHeight, "Second Point");
    secondChoice->tooltip("The vertex of an angle");
    y += rowHeight;
    thirdChoice = new Fl_Choice(x, y, w, rowHeight, "Third Point");
    thirdChoice->tooltip("The end of an angle's second leg");
    y += rowHeight;
    gaugeInput = new Fl_Float_Input(x, y, w, rowHeight, "Gauge Length [length unit]");
    gaugeInput->tooltip("Above 0, in the scale's length unit: the length a strain is taken "
                        "against; empty: the distance in the series' first Record");
    y += rowHeight;
    addButton = new Fl_Button(x, y, w, rowHeight, "Add");
    addButton->tooltip("Adds the measure of the kind between the points chosen above");
    y += rowHeight + gap;
    strainUnitChoice = new Fl_Choice(x, y, w, rowHeight, "Strain Unit");
    for (Measure::StrainUnit unit : strainUnits)
        Dialog::addChoiceItem(*strainUnitChoice, Measure::strainUnitLabel(unit));
    y += rowHeight;
    derivativesButton = new Fl_Check_Button(x, y, w, rowHeight, "Derivatives");
    derivativesButton->tooltip("Adds the first and second time derivative of every measure");
    y += rowHeight;
    windowInput = new Fl_Int_Input(x, y, w, rowHeight, "Window [samples]");
    windowInput->tooltip("3 to 51, odd: the samples each derivative is fitted to");
    y += rowHeight;
    orderInput = new Fl_Int_Input(x, y, w, rowHeight, "Order");
    orderInput->tooltip("1 to 5, below the window: the order of the fitted polynomial");
    y += rowHeight + gap;
    messageBox = new Fl_Box(0, y, width, messageRows * rowHeight);
    messageBox->align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_LEFT);
    messageBox->labelcolor(FL_RED);
    y += messageRows * rowHeight;
    okButton = new Fl_Return_Button(x, y, w / 2, rowHeight, "OK");
    // Cancel takes what the halving leaves over, so an odd width is still filled: 301 pixels split
    // into 150 and 151.
    cancelButton = new Fl_Button(x + w / 2, y, w - w / 2, rowHeight, "Cancel");
    // Ends the group, so that widgets made later elsewhere do not become children of this window.
    end();
    // The height is set directly: resizing would scale the widgets from a height of 0.
    Fl_Widget::h(y + rowHeight);

    // The other fields get no callback here; their values are read when Add or OK runs. The kind
    // choice is among these because it decides which fields are active.
    Fl_Widget* const widgets[] = {removeButton, kindChoice, addButton, okButton, cancelButton};
    for (Fl_Widget* widget : widgets)
        widget->callback(widgetCallback, this);
    // Closing the window is a Cancel.
    callback(widgetCallback, this);
    // Fills the fields from the analysis with no points to offer, so add() refuses until load() or
    // open() brings some.
    load({});
}

MeasuresDialog::~MeasuresDialog() = default;

void MeasuresDialog::open(const std::vector<unsigned>& pointNumbers) {
    load(pointNumbers);
    show();
}

void MeasuresDialog::load(const std::vector<unsigned>& pointNumbers) {
    // Edits left over from an earlier session are dropped here.
    edited = analysis;
    points = pointNumbers;
    for (Fl_Choice* choice : {firstChoice, secondChoice, thirdChoice}) {
        choice->clear();
        for (unsigned number : points)
            Dialog::addChoiceItem(*choice, "P" + std::to_string(number));
    }
    // Different points are chosen from the start where there are enough.
    Fl_Choice* const choices[] = {firstChoice, secondChoice, thirdChoice};
    // Clamped to the last point: with two points the choices start at items 0, 1 and 1, with one
    // point all at 0, and with none nothing is selected.
    for (int k = 0; k < 3; ++k)
        choices[k]->value(points.empty() ? -1 : std::min<int>(k, int(points.size()) - 1));
    gaugeInput->value("");
    strainUnitChoice->value(edited.getStrainUnit() == Measure::StrainUnit::Percent ? 1 : 0);
    derivativesButton->value(edited.areDerivativesEnabled() ? 1 : 0);
    windowInput->value(std::to_string(edited.getWindow()).c_str());
    orderInput->value(std::to_string(edited.getOrder()).c_str());
    showMessage("");
    showMeasures();
    updateFields();
}

void MeasuresDialog::setApplied(std::function<void()> function) {
    applied = std::move(function);
}

bool MeasuresDialog::add() {
    if (points.empty()) {
        showMessage(noPointsText);
        return false;
    }
    // A kind choice without selection has value -1 and counts as the first kind.
    const Measure::Kind kind = kinds[kindChoice->value() < 0 ? 0 : kindChoice->value()];
    const bool angle = kind == Measure::Kind::Angle;
    const unsigned first = chosenPoint(*firstChoice);
    const unsigned second = chosenPoint(*secondChoice);
    // Kinds other than Angle store 0 as third point and leave it out of the comparison below.
    const unsigned third = angle ? chosenPoint(*thirdChoice) : 0;
    if (first == second || (angle && (third == first || third == second))) {
        showMessage(distinctText);
        return false;
    }
    std::optional<double> gauge;
    const std::string gaugeTextTyped = gaugeInput->value();
    // Text left in the gauge input from an earlier kind is ignored unless the kind is Strain; an
    // empty one leaves gauge without a value.
    if (kind == Measure::Kind::Strain && !gaugeTextTyped.empty()) {
        double length = 0.0;
        // Written as !(length > 0) so that a NaN is refused along with 0 and negative lengths.
        if (!Dialog::readNumber(gaugeTextTyped.c_str(), length) || !(length > 0)) {
            showMessage(gaugeText);
            return false;
        }
        gauge = length;
    }
    // Checked last, so the limit is reported only for a measure that could otherwise be added.
    if (edited.getMeasures().size() >= Analysis::maxMeasures) {
        showMessage(fullText);
        return false;
    }
    edited.addMeasure(Measure(kind, first, second, third, gauge));
    showMessage("");
    showMeasures();
    // Browser lines count from 1, so size() is the last line, the measure just added.
    list->value(list->size());
    return true;
}

bool MeasuresDialog::remove() {
    const int line = list->value();
    if (line < 1 || line > int(edited.getMeasures().size())) {
        showMessage(selectText);
        return false;
    }
    edited.removeMeasure(static_cast<std::size_t>(line - 1));
    showMessage("");
    // Rebuilding the list drops the selection; removing another measure needs a new one.
    showMeasures();
    return true;
}

bool MeasuresDialog::ok() {
    unsigned window = 0;
    unsigned order = 0;
    // The window is checked before the order, whose upper bound depends on it: a window of 5
    // allows order 4 but refuses order 5.
    if (!readWhole(windowInput->value(), window) || window < SavitzkyGolay::minWindow ||
        window > SavitzkyGolay::maxWindow || window % 2 == 0) {
        showMessage(windowText);
        return false;
    }
    if (!readWhole(orderInput->value(), order) || order < SavitzkyGolay::minOrder ||
        order > SavitzkyGolay::maxOrder || order >= window) {
        showMessage(orderText);
        return false;
    }
    // Both fields have passed by now, so a refused OK changes neither edited nor the analysis.
    edited.setSmoothing(window, order);
    edited.setDerivativesEnabled(derivativesButton->value() != 0);
    edited.setStrainUnit(strainUnits[strainUnitChoice->value() == 1 ? 1 : 0]);
    analysis = edited;
    showMessage("");
    hide();
    // Runs last, with the analysis written and the window hidden. Calling an empty std::function
    // would throw, hence the test.
    if (applied)
        applied();
    return true;
}

void MeasuresDialog::cancel() {
    // Puts the copy back as well, so getEdited() no longer returns the dropped changes.
    edited = analysis;
    showMessage("");
    hide();
}

std::string MeasuresDialog::getMessage() const {
    return message;
}

// FLTK takes a plain function, so the dialog travels as the user data set in the constructor.
void MeasuresDialog::widgetCallback(Fl_Widget* widget, void* dialog) {
    static_cast<MeasuresDialog*>(dialog)->widgetChanged(widget);
}

// FLTK passes the window itself as the widget when it is closed, which is why this is compared
// too. The kind choice falls through to updateFields().
void MeasuresDialog::widgetChanged(Fl_Widget* widget) {
    if (widget == addButton)
        add();
    else if (widget == removeButton)
        remove();
    else if (widget == okButton)
        ok();
    else if (widget == cancelButton || widget == this)
        cancel();
    else
        updateFields();
}

void MeasuresDialog::updateFields() {
    const Measure::Kind kind = kinds[kindChoice->value() < 0 ? 0 : kindChoice->value()];
    // The third point matters for an angle only, and without points there is nothing to choose.
    // The gauge input depends on the kind alone.
    setActive(*thirdChoice, kind == Measure::Kind::Angle && !points.empty());
    setActive(*gaugeInput, kind == Measure::Kind::Strain);
    setActive(*firstChoice, !points.empty());
    setActive(*secondChoice, !points.empty());
}

void MeasuresDialog::showMeasures() {
    // Rebuilt from edited each time, so line n stays the measure at index n - 1, which remove()
    // relies on.
    list->clear();
    // The browser reads '@' as the start of a format; a measure's name holds none.
    for (const Measure& measure : edited.getMeasures())
        list->add(measure.name().c_str());
}

void MeasuresDialog::showMessage(const std::string& text) {
    message = text;
    // The label is copied because text may be a temporary. The whole window is redrawn since the
    // box has no background of its own to cover the old text.
    messageBox->copy_label(text.c_str());
    redraw();
}

// Maps the item index to a point number: with points 4 and 9, item 1 gives 9. Two choices without
// selection both give 0, so add() refuses them as equal.
unsigned MeasuresDialog::chosenPoint(const Fl_Choice& choice) const {
    const int index = choice.value();
    return index >= 0 && index < int(points.size()) ? points[static_cast<std::size_t>(index)] : 0;
}
