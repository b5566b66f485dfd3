#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

class Dialog;
class Filter;

// The set-up dialog of each filter kind of FilterRegistry, one entry each, found by the filter's
// class. A kind without settings has an entry without dialog.
class FilterDialogRegistry {
public:
    // Finds, when a dialog's action runs, the filter the dialog sets; null when it is gone.
    using Target = std::function<Filter*()>;
    // Makes the kind's dialog hidden, showing the values of the filter (of the entry's class),
    // with a StageUpdate that carries the dialog's values into the filter target finds when that
    // is of the entry's class, and leaves it alone otherwise, then runs processImage. Nothing is
    // left to apply.
    using Make = std::function<std::unique_ptr<Dialog>(const Filter& filter, Target target,
                                                       std::function<void()> processImage)>;

    struct Entry {
        std::type_index type;
        // Empty for a kind without settings.
        Make make;
    };

    static const std::vector<Entry>& entries();
    // The entry of the filter's class, or null.
    static const Entry* find(const Filter& filter);
    // The dialog of the filter's kind (Make); null for a kind without settings or without entry.
    static std::unique_ptr<Dialog> makeDialog(const Filter& filter, Target target,
                                              std::function<void()> processImage);
};
