#pragma once

#include "imaging/Serialization.h"

#include <stdexcept>

// What one number or switch setting of a stage is, described once: the item it is stored as,
// its default, the values it may take (lowest to highest: the same for its setter, the project
// file and its dialog row) and how its dialog row shows it. Values are held as double, which
// holds every whole number the settings take exactly.
struct Setting {
    enum class Kind { Switch, Count, Integer, Number };

    Kind kind;
    // The class named in the project file's error: "<owner>::serialize - <item> out of range".
    const char* owner;
    const char* item;
    double byDefault;
    double lowest;
    double highest;
    // The setter's std::invalid_argument text for a value outside lowest to highest.
    const char* rangeError;
    // The dialog row: the input's (or the switch's) label and tooltip (null for none), the
    // slider's unit label (null for none), the slider's tooltip, and the slider's step.
    const char* label;
    const char* tooltip;
    const char* unit;
    const char* rangeText;
    double step;
    // The dialog shows the stored value times this (100 for a share shown in per cent).
    double shown;

    // Written as a negated comparison so that a value that is not a number is refused too.
    bool allows(double value) const { return value >= lowest && value <= highest; }
    // The value, or std::invalid_argument with rangeError when it is outside the range.
    template <class Value> Value checked(Value value) const {
        if (!allows(static_cast<double>(value)))
            throw std::invalid_argument(rangeError);
        return value;
    }
};

// Stores one setting under its item name, refusing on loading a value outside its range
// (rangedNvp).
template <class Archive, class Number>
void rangedNvp(Archive& archive, const Setting& setting, Number& value) {
    rangedNvp(archive, setting.owner, setting.item, value, static_cast<Number>(setting.lowest),
              static_cast<Number>(setting.highest));
}

template <class Archive> void rangedNvp(Archive& archive, const Setting& setting, bool& value) {
    rangedNvp(archive, setting.owner, setting.item, value);
}
