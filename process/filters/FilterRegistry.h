#pragma once

#include <memory>
#include <string>
#include <vector>

namespace boost::archive {
class polymorphic_iarchive;
class polymorphic_oarchive;
} // namespace boost::archive

class Filter;

// The kinds of filter a preparation slot holds, one entry each, in the order their classes are
// registered with an archive. That order fixes the class numbers stored in project files, so a
// new kind goes last and no entry ever moves.
class FilterRegistry {
public:
    struct Kind {
        // The name a filter of this kind stores, is keyed by in a slot and is chosen by.
        std::string name;
        // A new filter of this kind with the settings a new slot gives it.
        std::unique_ptr<Filter> (*make)();
        void (*registerLoading)(boost::archive::polymorphic_iarchive& archive);
        void (*registerSaving)(boost::archive::polymorphic_oarchive& archive);
    };

    static const std::vector<Kind>& kinds();
    // Registers every kind with the archive, in the registry's order.
    static void registerKinds(boost::archive::polymorphic_iarchive& archive);
    static void registerKinds(boost::archive::polymorphic_oarchive& archive);
};
