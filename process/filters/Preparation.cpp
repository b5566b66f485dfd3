#include "process/filters/Preparation.h"

#include "imaging/Image.h"
#include "imaging/LoadedObjects.h"
#include "imaging/Serialization.h"
#include "process/filters/BandedChain.h"
#include "process/filters/Filter.h"
#include "process/filters/FilterRegistry.h"

#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>

#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

const char* const sharedObject = "Preparation::serialize - Shared filter or filter set";
const char* const foreignObject = "Preparation::serialize - the project file is damaged";

} // namespace

// One member of a filter set.
struct FilterMapEntry {
    // Persistent as "Filter", after the filter classes are registered with the archive in the
    // order of FilterRegistry, which fixes their class numbers in the archive.
    std::unique_ptr<Filter> filter;

    template <class Archive> void serialize(Archive& archive, unsigned) {
        FilterRegistry::registerKinds(archive);
        if constexpr (Archive::is_saving::value) {
            const Filter* pointer = filter.get();
            archive << boost::serialization::make_nvp("Filter", pointer);
        } else {
            // The archive hands out the new object before it reads it, so it is owned here
            // also when reading it fails; but only an unowned filter that this archive made: a
            // reference in the file can name any object read before, of any kind.
            LoadedObjects& objects = LoadedObjects::of(archive);
            Filter* pointer = nullptr;
            struct Adopt {
                LoadedObjects& objects;
                std::unique_ptr<Filter>& owner;
                Filter*& pointer;
                bool taken = false;
                ~Adopt() {
                    if (!taken && pointer && objects.take(pointer))
                        owner.reset(pointer);
                }
            } adopt{objects, filter, pointer};
            archive >> boost::serialization::make_nvp("Filter", pointer);
            if (!pointer)
                return;
            adopt.taken = true;
            if (!objects.contains(pointer))
                throw std::runtime_error(foreignObject);
            if (!objects.take(pointer))
                throw std::runtime_error(sharedObject);
            filter.reset(pointer);
        }
    }
};

// The map of a filter set, stored as the set's base part: "count", then one "item" per entry in
// key order, holding "first" (the key) and "second" (the entry).
struct FilterMapBase : std::map<std::string, FilterMapEntry> {
    // Filters read for a key already present. They take no part in processing, but live as
    // long as the set, so that a reference to one of them read later never points at a deleted
    // object.
    std::vector<std::unique_ptr<Filter>> unused;

    template <class Archive> void serialize(Archive& archive, unsigned) {
        using boost::serialization::make_nvp;
        if constexpr (Archive::is_saving::value) {
            const unsigned items = static_cast<unsigned>(size());
            archive << make_nvp("count", items);
            for (const value_type& item : *this)
                archive << make_nvp("item", item);
        } else {
            clear();
            unused.clear();
            unsigned items = 0;
            archive >> make_nvp("count", items);
            for (unsigned index = 0; index < items; ++index) {
                value_type item;
                archive >> make_nvp("item", item);
                // An entry without a filter (only in a project edited by hand) is left out.
                if (!item.second.filter)
                    continue;
                if (count(item.first) != 0)
                    unused.push_back(std::move(item.second.filter));
                else
                    emplace(std::move(item));
            }
        }
    }
};

// A filter set: one filter of every kind, keyed by its display name.
struct FilterMap : FilterMapBase {
    template <class Archive> void serialize(Archive& archive, unsigned) {
        // Sets are read only through pointers, so one read here is an object the archive made.
        if constexpr (Archive::is_loading::value)
            LoadedObjects::of(archive).add(this);
        archive& boost::serialization::make_nvp(
            "FilterMapBase", boost::serialization::base_object<FilterMapBase>(*this));
    }
};

namespace {

// A filter of every kind, with the settings the registry gives a new slot.
std::unique_ptr<FilterMap> defaultSet() {
    auto set = std::make_unique<FilterMap>();
    for (const FilterRegistry::Kind& kind : FilterRegistry::kinds())
        (*set)[kind.name].filter = kind.make();
    return set;
}

Filter* findIn(const FilterMap& set, const std::string& name) {
    const auto item = set.find(name);
    return item == set.end() ? nullptr : item->second.filter.get();
}

// The key of the set's entry holding that filter; empty when there is none.
std::string keyOf(const FilterMap& set, const Filter* filter) {
    for (const auto& item : set)
        if (item.second.filter.get() == filter)
            return item.first;
    return "";
}

bool contains(const FilterMap& set, const Filter* filter) {
    for (const auto& item : set)
        if (item.second.filter.get() == filter)
            return true;
    return false;
}

// Whether one of the frame's channel names (Image::GetChannel of 0 to the number of channels)
// is that name. Frames without channel sequence name no channel.
bool hasChannel(const Image& image, const std::string& name) {
    if (name.empty() || image.getChannelSequence().empty())
        return false;
    const unsigned count = static_cast<unsigned>(image.getNChannels());
    for (unsigned index = 0; index <= count; ++index)
        if (image.GetChannel(index) == name)
            return true;
    return false;
}

// What a project holds for the three slots. It is owned here from the moment the archive reads
// it until it is checked and taken over, so that a failed read frees it. A project edited by hand
// can hold null pointers, objects where the program writes references, one object in two places
// or a reference to an object of another kind; none of that reaches a frame, and nothing is
// freed that the archive did not make for this stage.
class ReadSlots {
public:
    using Sets = std::array<std::unique_ptr<FilterMap>, Preparation::slots>;
    using Selection = std::array<Filter*, Preparation::slots>;

    explicit ReadSlots(LoadedObjects& objects) : objects(objects) {}
    ReadSlots(const ReadSlots&) = delete;
    ReadSlots& operator=(const ReadSlots&) = delete;
    ~ReadSlots() { adopt(); }

    // Works out the selection the stage takes over, from its current sets and selection: a slot
    // whose set was not read keeps its set, and its selection too when none was read; a
    // selection that is not a filter of its slot's set becomes that set's "No Filter".
    // std::runtime_error when an object was read for two owners, a set or a selection is not an
    // object of its kind that the archive read, or a slot has no "No Filter" to fall back to.
    // Nothing of the stage changes here.
    Selection check(const Sets& current, const Selection& currentSelection) {
        adopt();
        if (foreign)
            throw std::runtime_error(foreignObject);
        if (shared)
            throw std::runtime_error(sharedObject);
        Selection chosen{};
        for (int slot = 0; slot < Preparation::slots; ++slot) {
            const FilterMap& set = owned[slot] ? *owned[slot] : *current[slot];
            if (selected[slot] && contains(set, selected[slot]))
                chosen[slot] = selected[slot];
            else if (!owned[slot] && !selected[slot])
                chosen[slot] = currentSelection[slot];
            else
                chosen[slot] = findIn(set, "No Filter");
            if (!chosen[slot])
                throw std::runtime_error("Preparation::serialize - Invalid filter selection");
        }
        return chosen;
    }

    // Hands the sets read over to the stage, replacing (and so deleting) the sets they were read
    // for.
    void commit(Sets& current) {
        for (int slot = 0; slot < Preparation::slots; ++slot)
            if (owned[slot])
                current[slot] = std::move(owned[slot]);
    }

    // As the archive reads them.
    FilterMap* sets[Preparation::slots] = {};
    Filter* selected[Preparation::slots] = {};

private:
    // Takes ownership of what the archive made, each object once: a set is taken by its first
    // slot, and a selected filter that no set holds (the archive made it for the "Filters" item
    // itself) is deleted. A set or a filter that another owner has taken is noted as shared, an
    // object the archive did not make as such as foreign; neither is freed here.
    void adopt() {
        if (adopted)
            return;
        adopted = true;
        for (int slot = 0; slot < Preparation::slots; ++slot) {
            FilterMap* set = sets[slot];
            sets[slot] = nullptr;
            if (!set)
                continue;
            if (objects.take(set))
                owned[slot].reset(set);
            else if (objects.contains(set))
                shared = true;
            else
                foreign = true;
        }
        std::vector<std::unique_ptr<Filter>> created;
        for (Filter*& filter : selected) {
            if (!filter)
                continue;
            if (!objects.contains(filter)) {
                foreign = true;
                filter = nullptr;
            } else if (objects.take(filter)) {
                created.emplace_back(filter);
                filter = nullptr;
            }
        }
    }

    LoadedObjects& objects;
    Sets owned;
    bool adopted = false;
    bool shared = false;
    bool foreign = false;
};

} // namespace

Preparation::Preparation() : Process("Preparation"), banded(std::make_unique<BandedChain>()) {
    for (auto& set : filterSets)
        set = defaultSet();
    filters = {findIn(*filterSets[0], "Threshold"), findIn(*filterSets[1], "Erode"),
               findIn(*filterSets[2], "No Filter")};
}

Preparation::~Preparation() {
    // The sets go slot 1 first.
    for (auto& set : filterSets)
        set.reset();
}

FilterMap& Preparation::filterSet(int slot, const char* operation) const {
    if (slot < 0 || slot >= slots)
        throw std::out_of_range(std::string("Preparation::") + operation + " - Invalid slot");
    return *filterSets[slot];
}

Filter& Preparation::getFilter(int slot) const {
    filterSet(slot, "getFilter");
    return *filters[slot];
}

bool Preparation::selectFilter(int slot, const std::string& name) {
    Filter* filter = findIn(filterSet(slot, "selectFilter"), name);
    if (!filter)
        return false;
    filters[slot] = filter;
    return true;
}

Filter* Preparation::findFilter(int slot, const std::string& name) const {
    return findIn(filterSet(slot, "findFilter"), name);
}

std::string Preparation::getFilterKey(int slot) const {
    return keyOf(filterSet(slot, "getFilterKey"), filters[slot]);
}

std::vector<std::string> Preparation::getFilterNames(int slot) const {
    std::vector<std::string> names;
    for (const auto& item : filterSet(slot, "getFilterNames"))
        names.push_back(item.first);
    return names;
}

void Preparation::process(Image& image) {
    Process::process(image);
    if (!image.hasData())
        return;
    applyFilters(image);
}

cv::Rect Preparation::processPart(Image& image, const cv::Rect& part) {
    Process::process(image);
    if (!image.hasData())
        return cv::Rect();
    const cv::Rect region = image.getROI();
    const cv::Rect whole(cv::Point(), region.size());
    const cv::Rect read = partRead(image, part);
    if (read == whole) {
        applyFilters(image);
        return whole;
    }
    {
        Image::RoiKeeper keeper(image);
        image.setROI(read + region.tl());
        applyFilters(image);
    }
    return part & whole;
}

cv::Rect Preparation::partRead(const Image& image, const cv::Rect& part) const {
    const cv::Rect whole(cv::Point(), image.hasData() ? image.getROI().size() : cv::Size());
    int reach = 0;
    for (const Filter* filter : filters) {
        const int own = filter->reach();
        if (own == Filter::unbounded)
            return whole;
        reach += own;
    }
    const cv::Rect exact = part & whole;
    if (exact.area() == 0)
        return whole;
    // Every filter reads its input up to its reach around each pixel, and the input beyond the
    // widened part is not filtered: each filter's result is exact one reach further in, so the
    // part itself comes out as the whole frame's after the last filter.
    return cv::Rect(exact.x - reach, exact.y - reach, exact.width + 2 * reach,
                    exact.height + 2 * reach) &
           whole;
}

void Preparation::applyFilters(Image& image) {
    Image::CoiKeeper keeper(image);
    // The stored channel holds for every frame that has it, so that a project behaves the same
    // after it is saved and read again.
    if (hasChannel(image, channel))
        image.setCOI(image.GetChannel(channel));
    if (banded->run(filters.data(), slots, image))
        return;
    for (Filter* filter : filters)
        filter->apply(image);
}

template <class Archive> void Preparation::serialize(Archive& archive, unsigned) {
    using boost::serialization::make_nvp;
    archive& make_nvp("Process", boost::serialization::base_object<Process>(*this));
    if constexpr (Archive::is_saving::value) {
        archive << make_nvp("Channel", channel);
        const FilterMap* sets[slots];
        const Filter* selected[slots];
        for (int slot = 0; slot < slots; ++slot) {
            sets[slot] = filterSets[slot].get();
            selected[slot] = filters[slot];
        }
        archive << make_nvp("FilterSets", sets);
        archive << make_nvp("Filters", selected);
    } else {
        std::string readChannel;
        archive >> make_nvp("Channel", readChannel);
        ReadSlots read(LoadedObjects::of(archive));
        archive >> make_nvp("FilterSets", read.sets);
        archive >> make_nvp("Filters", read.selected);
        const ReadSlots::Selection chosen = read.check(filterSets, filters);
        read.commit(filterSets);
        filters = chosen;
        channel = readChannel;
        ++generation;
    }
}

ODREL_SERIALIZE_INSTANCES(Preparation);
