/*
 * Keeps one table of filter kinds, used both to make filters and to register their classes with an
 * archive. Loading and saving walk the same table, so both give a class the same number.
 */
#include "process/filters/FilterRegistry.h"

#include "imaging/Serialization.h"
#include "process/filters/Canny.h"
#include "process/filters/Denoise.h"
#include "process/filters/Dilate.h"
#include "process/filters/DoNothing.h"
#include "process/filters/Erode.h"
#include "process/filters/Threshold.h"

namespace {

template <class Type> std::unique_ptr<Filter> withDefaults() {
    return std::make_unique<Type>();
}

// The entry of the filter class Type, made by make (by default with the class's default
// settings).
template <class Type>
FilterRegistry::Kind kind(const char* name,
                          std::unique_ptr<Filter> (*make)() = withDefaults<Type>) {
    // The lambdas capture nothing, so they convert to the plain function pointers that Kind holds.
    return {name, make,
            [](boost::archive::polymorphic_iarchive& archive) { archive.register_type<Type>(); },
            [](boost::archive::polymorphic_oarchive& archive) { archive.register_type<Type>(); }};
}

} // namespace

const std::vector<FilterRegistry::Kind>& FilterRegistry::kinds() {
    // Built on the first call and shared by later ones. Preparation looks up "Threshold", "Erode"
    // and "No Filter" by these names, so a renamed entry would leave a slot without its filter.
    static const std::vector<Kind> all{
        kind<DoNothing>("No Filter"),
        kind<Threshold>(
            "Threshold",
            [] { return std::unique_ptr<Filter>(std::make_unique<Threshold>(48.0, 3)); }),
        kind<Denoise>("Low-Pass"),
        kind<Dilate>("Dilate"),
        kind<Erode>("Erode"),
        kind<Canny>("Canny"),
    };
    return all;
}

// Has to run before a filter is read through a base pointer; repeating it for the same archive
// keeps the numbers already given.
void FilterRegistry::registerKinds(boost::archive::polymorphic_iarchive& archive) {
    for (const Kind& entry : kinds())
        entry.registerLoading(archive);
}

void FilterRegistry::registerKinds(boost::archive::polymorphic_oarchive& archive) {
    for (const Kind& entry : kinds())
        entry.registerSaving(archive);
}
