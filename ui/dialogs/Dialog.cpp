/*
 * Carries a widget's change to the dialog's action: the widget's callback finds the enclosing
 * dialog, widgetChanged puts one timeout on the timer, and applyAction runs the stored action when
 * it fires. The static helpers convert between text and numbers and keep an input equal to its
 * slider, with the slider holding the number. A derived constructor places its rows with
 * addNumberRow and calls endLayout last, since the window's height comes from the last widget.
 */
#include "ui/dialogs/Dialog.h"

#include "ui/ErrorReport.h"
#include "ui/ToolkitTimer.h"

#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Valuator.H>

#include <boost/lexical_cast.hpp>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

Timer* timerOfNewDialogs = nullptr;

} // namespace

Dialog::Dialog(int width, int height, const std::string& title)
    : Fl_Window(width, height),
      timer(timerOfNewDialogs ? timerOfNewDialogs : &ToolkitTimer::shared()) {
    // Copied because the toolkit's plain label keeps only the pointer, and title may be a
    // temporary.
    copy_label(title.c_str());
}

Dialog::~Dialog() {
    timer->remove(applyAction, this);
}

void Dialog::setTimer(Timer* newTimer) {
    timerOfNewDialogs = newTimer;
}

void Dialog::addAction(const Action& newAction) {
    // The clone is made before the old action is freed, so passing the action already held works
    // too.
    action.reset(newAction.clone());
}

void Dialog::widgetChanged(void*) {
    // A pending apply is not restarted: changes at 0 and 0.3 seconds share the run at 0.5.
    if (!isApplyPending())
        timer->add(applyDelay, applyAction, this);
}

bool Dialog::isApplyPending() const {
    return timer->has(applyAction, const_cast<Dialog*>(this));
}

void Dialog::cancelApply() {
    timer->remove(applyAction, this);
}

void Dialog::widgetCallback(Fl_Widget* widget, void* data) {
    if (!widget)
        return;
    if (Fl_Window* window = widget->window())
        if (Dialog* dialog = dynamic_cast<Dialog*>(window))
            dialog->widgetChanged(data);
}

void Dialog::applyAction(void* data) {
    Dialog* dialog = static_cast<Dialog*>(data);
    if (dialog && dialog->action)
        ErrorReport::guard([dialog] { dialog->action->execute(); });
}

bool Dialog::readNumber(const char* text, double& value) {
    // The conversion library also reads "nan" and "inf", which no setting can take.
    double number = 0.0;
    if (!text || !boost::conversion::try_lexical_convert(std::string(text), number) ||
        !std::isfinite(number))
        return false;
    // Written only on success, so refused text leaves the caller's number unchanged.
    value = number;
    return true;
}

std::string Dialog::toText(double value) {
    // boost::lexical_cast writes 17 digits for doubles; the dialogs show 16, so that one third
    // reads 0.3333333333333333 and 0.1 reads 0.1.
    char text[32];
    // The longest text, such as -1.234567890123456e-308, has 23 characters, so 32 are enough.
    std::snprintf(text, sizeof text, "%.16g", value);
    return text;
}

bool Dialog::syncSliderFromInput(Fl_Input& input, Fl_Valuator& slider) {
    double value = 0.0;
    if (!readNumber(input.value(), value)) {
        syncInputFromSlider(slider, input);
        return false;
    }
    slider.value(slider.clamp(value));
    return true;
}

void Dialog::syncInputFromSlider(Fl_Valuator& slider, Fl_Input& input) {
    input.value(toText(slider.clamp(slider.value())).c_str());
}

bool Dialog::syncPair(void* changed, Fl_Input& input, Fl_Valuator& slider) {
    if (changed == &slider) {
        // The slider then takes its value back from the text, so it holds the clamped number
        // shown: one third becomes 0.3333333333333333.
        syncInputFromSlider(slider, input);
        return syncSliderFromInput(input, slider);
    }
    if (!syncSliderFromInput(input, slider))
        return false;
    // Rewrites the text after clamping: with bounds 0 to 255, a typed 300 reads 255.
    syncInputFromSlider(slider, input);
    return true;
}

void Dialog::addChoiceItem(Fl_Choice& choice, const std::string& label) {
    if (label.empty())
        return;
    choice.activate();
    choice.add(label.c_str());
}

void Dialog::selectChoiceItem(Fl_Choice& choice, const std::string& label) {
    const Fl_Menu_Item* items = choice.menu();
    const int count = choice.size() - 1; // size() counts the terminating item
    for (int index = 0; index < count; ++index)
        if (items[index].label() && label == items[index].label()) {
            choice.value(index);
            return;
        }
    // A null item clears the selection, whereas index 0 would pick the first item.
    choice.value(static_cast<const Fl_Menu_Item*>(nullptr));
}

std::string Dialog::choiceLabel(const Fl_Choice& choice) {
    const Fl_Menu_Item* item = choice.mvalue();
    return item && item->label() ? item->label() : "";
}

template <class Input>
Input* Dialog::addNumberRow(int y, const Setting& setting, Fl_Slider*& slider) {
    auto* input = new Input(valueX(), y, valueWidth(), rowHeight, setting.label);
    input->callback(widgetCallback, input);
    input->tooltip(setting.tooltip);
    slider = new Fl_Slider(FL_HOR_NICE_SLIDER, valueX(), y + rowHeight, valueWidth(), rowHeight,
                           setting.unit);
    if (setting.unit)
        slider->align(FL_ALIGN_LEFT);
    // Must precede the value below, which starts from the minimum set here.
    slider->bounds(setting.lowest * setting.shown, setting.highest * setting.shown);
    slider->step(setting.step);
    slider->value(slider->minimum());
    slider->callback(widgetCallback, slider);
    slider->tooltip(setting.rangeText);
    return input;
}

// The template's body is visible only here, so another input type needs its own line.
template Fl_Int_Input* Dialog::addNumberRow<Fl_Int_Input>(int, const Setting&, Fl_Slider*&);
template Fl_Float_Input* Dialog::addNumberRow<Fl_Float_Input>(int, const Setting&, Fl_Slider*&);

void Dialog::endLayout(const Fl_Widget& last) {
    end();
    // With a resizable group the toolkit would scale the widgets placed for height 0.
    resizable(nullptr);
    size(w(), last.y() + last.h());
}
