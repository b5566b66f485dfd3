#pragma once

// Helpers for tests with real toolkit widgets: finding shown windows and widgets by their labels,
// and changing a widget as a user does, so that its callback fires as the toolkit fires it.

#include "ui/dialogs/Dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Window.H>

#include <cstring>
#include <string>
#include <vector>

namespace widget_testing {

inline bool hasLabel(const Fl_Widget& widget, const char* label) {
    return !label || (widget.label() && std::strcmp(widget.label(), label) == 0);
}

// The first shown window with the label, or the first shown window when label is null.
inline Fl_Window* findWindow(const char* label = nullptr) {
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window))
        if (hasLabel(*window, label))
            return window;
    return nullptr;
}

// The first widget of type W with the label (any label when null) in the group and, depth first,
// in the groups inside it.
template <class W> W* findWidget(Fl_Group& group, const char* label = nullptr) {
    for (int i = 0; i < group.children(); ++i) {
        if (W* widget = dynamic_cast<W*>(group.child(i)))
            if (hasLabel(*widget, label))
                return widget;
        if (Fl_Group* inner = group.child(i)->as_group())
            if (W* widget = findWidget<W>(*inner, label))
                return widget;
    }
    return nullptr;
}

// The first shown window that holds a widget of type W with the label (any label when null).
template <class W> Fl_Window* findWindowWith(const char* label = nullptr) {
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window))
        if (findWidget<W>(*window, label))
            return window;
    return nullptr;
}

// Typing text into an input and leaving it.
inline void type(Fl_Input& input, const char* text) {
    input.value(text);
    input.do_callback();
}

// Ticking or clearing a check box.
inline void tick(Fl_Button& box, bool on) {
    box.value(on);
    box.do_callback();
}

inline void moveSlider(Fl_Slider& slider, double value) {
    slider.value(value);
    slider.do_callback();
}

// Choosing the item at index.
inline void choose(Fl_Choice& choice, int index) {
    choice.value(index);
    choice.do_callback();
}

// The labels of a choice's items, in order.
inline std::vector<std::string> choiceLabels(const Fl_Choice& choice) {
    std::vector<std::string> labels;
    for (int index = 0; index < choice.size() - 1; ++index)
        labels.push_back(choice.menu()[index].label());
    return labels;
}

// An action that counts how often a dialog executes it.
class CountExecutes : public Dialog::Action {
public:
    explicit CountExecutes(int& executes) : executes(&executes) {}
    CountExecutes* clone() const override { return new CountExecutes(*this); }
    void execute() override { ++*executes; }

private:
    int* executes;
};

} // namespace widget_testing
