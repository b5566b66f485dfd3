#include "process/Preparation.h"

#include "imaging/Image.h"
#include "imaging/LoadedObjects.h"
#include "imaging/Serialization.h"
#include "process/Canny.h"
#include "process/Denoise.h"
#include "process/Dilate.h"
#include "process/DoNothing.h"
#include "process/Erode.h"
#include "process/Host.h"
#include "process/Threshold.h"
#include "ui/CannyDialog.h"
#include "ui/DilateDialog.h"
#include "ui/ErodeDialog.h"
#include "ui/PreparationDialog.h"
#include "ui/ThresholdDialog.h"

#include <FL/Fl_Choice.H>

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
    // Persistent as "Filter", after the six filter classes are registered with the archive in
    // the order DoNothing, Threshold, Denoise, Dilate, Erode, Canny, which fixes their class
    // numbers in the archive.
    std::unique_ptr<Filter> filter;
    // The filter's set-up dialog; null for the kinds without parameters. Not persistent.
    std::unique_ptr<Dialog> dialog;

    template <class Archive> void serialize(Archive& archive, unsigned) {
        archive.template register_type<DoNothing>();
        archive.template register_type<Threshold>();
        archive.template register_type<Denoise>();
        archive.template register_type<Dilate>();
        archive.template register_type<Erode>();
        archive.template register_type<Canny>();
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

class Preparation::UpdateThreshold : public Dialog::Action {
public:
    UpdateThreshold(Threshold& filter, ThresholdDialog& dialog)
        : filter(&filter), dialog(&dialog) {}
    UpdateThreshold* clone() const override { return new UpdateThreshold(*this); }
    void execute() override {
        filter->threshold = dialog->getThreshold();
        // A type the table does not know (or none selected) leaves the type as it is.
        Threshold::typeFromName(dialog->getType(), filter->type);
        Host::instance().processImage();
    }

private:
    Threshold* filter;
    ThresholdDialog* dialog;
};

class Preparation::UpdateCanny : public Dialog::Action {
public:
    UpdateCanny(Canny& filter, CannyDialog& dialog) : filter(&filter), dialog(&dialog) {}
    UpdateCanny* clone() const override { return new UpdateCanny(*this); }
    void execute() override {
        filter->threshold1 = dialog->getThreshold1();
        filter->threshold2 = dialog->getThreshold2();
        Canny::apertureFromName(dialog->getApertureSize(), filter->apertureSize);
        Host::instance().processImage();
    }

private:
    Canny* filter;
    CannyDialog* dialog;
};

class Preparation::UpdateErode : public Dialog::Action {
public:
    UpdateErode(Erode& filter, ErodeDialog& dialog) : filter(&filter), dialog(&dialog) {}
    UpdateErode* clone() const override { return new UpdateErode(*this); }
    void execute() override {
        filter->iterations = static_cast<unsigned>(dialog->getIterations());
        Host::instance().processImage();
    }

private:
    Erode* filter;
    ErodeDialog* dialog;
};

class Preparation::UpdateDilate : public Dialog::Action {
public:
    UpdateDilate(Dilate& filter, DilateDialog& dialog) : filter(&filter), dialog(&dialog) {}
    UpdateDilate* clone() const override { return new UpdateDilate(*this); }
    void execute() override {
        filter->iterations = static_cast<unsigned>(dialog->getIterations());
        Host::instance().processImage();
    }

private:
    Dilate* filter;
    DilateDialog* dialog;
};

class Preparation::Update : public Dialog::Action {
public:
    Update(Preparation& preparation, PreparationDialog& dialog)
        : preparation(&preparation), dialog(&dialog) {}
    Update* clone() const override { return new Update(*this); }
    void execute() override {
        const std::string name = dialog->getChannel();
        if (!name.empty())
            preparation->channel = name;
        for (int slot = 0; slot < slots; ++slot)
            preparation->selectFilter(slot, dialog->getFilter(slot));
        Host::instance().processImage();
    }

private:
    Preparation* preparation;
    PreparationDialog* dialog;
};

namespace {

// Gives a filter of a kind with parameters its set-up dialog: created hidden, with the action
// that carries its values into the filter, showing the filter's values. Loading the values runs
// the widgets' callbacks like a user change; the apply that schedules is dropped, since the
// filter already holds those values.
void attachDialog(FilterMapEntry& entry) {
    Filter* filter = entry.filter.get();
    std::string name;
    if (auto* threshold = dynamic_cast<Threshold*>(filter)) {
        auto dialog = std::make_unique<ThresholdDialog>();
        dialog->addAction(Preparation::UpdateThreshold(*threshold, *dialog));
        dialog->setThreshold(threshold->threshold);
        for (int type = 0; Threshold::typeName(type, name); ++type)
            dialog->addType(name);
        name.clear();
        Threshold::typeName(threshold->type, name);
        dialog->selectType(name);
        entry.dialog = std::move(dialog);
    } else if (auto* canny = dynamic_cast<Canny*>(filter)) {
        auto dialog = std::make_unique<CannyDialog>();
        dialog->addAction(Preparation::UpdateCanny(*canny, *dialog));
        dialog->setThreshold1(canny->threshold1);
        dialog->setThreshold2(canny->threshold2);
        for (int size : {3, 5, 7})
            if (Canny::apertureName(size, name))
                dialog->addApertureSize(name);
        name.clear();
        Canny::apertureName(canny->apertureSize, name);
        dialog->selectApertureSize(name);
        entry.dialog = std::move(dialog);
    } else if (auto* erode = dynamic_cast<Erode*>(filter)) {
        auto dialog = std::make_unique<ErodeDialog>();
        dialog->addAction(Preparation::UpdateErode(*erode, *dialog));
        dialog->setIterations(erode->iterations);
        entry.dialog = std::move(dialog);
    } else if (auto* dilate = dynamic_cast<Dilate*>(filter)) {
        auto dialog = std::make_unique<DilateDialog>();
        dialog->addAction(Preparation::UpdateDilate(*dilate, *dialog));
        dialog->setIterations(dilate->iterations);
        entry.dialog = std::move(dialog);
    }
    if (entry.dialog)
        entry.dialog->cancelApply();
}

void addFilter(FilterMap& set, std::unique_ptr<Filter> filter) {
    const std::string key = filter->getName();
    set[key].filter = std::move(filter);
}

std::unique_ptr<FilterMap> defaultSet() {
    auto set = std::make_unique<FilterMap>();
    addFilter(*set, std::make_unique<Canny>(0.0, 50.0, 3));
    addFilter(*set, std::make_unique<Dilate>(1));
    addFilter(*set, std::make_unique<Erode>(1));
    addFilter(*set, std::make_unique<Denoise>());
    addFilter(*set, std::make_unique<DoNothing>());
    addFilter(*set, std::make_unique<Threshold>(48.0, 3));
    for (auto& item : *set)
        attachDialog(item.second);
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

// Whether the choice lists exactly the frame's channel names, each once, in index order.
bool listsChannelsOf(const Fl_Choice& choice, const Image& image) {
    const Fl_Menu_Item* items = choice.menu();
    const int listed = choice.size() > 0 ? choice.size() - 1 : 0;
    int matched = 0;
    if (!image.getChannelSequence().empty()) {
        const unsigned count = static_cast<unsigned>(image.getNChannels());
        for (unsigned index = 0; index <= count; ++index) {
            const std::string name = image.GetChannel(index);
            bool earlier = false;
            for (int item = 0; item < matched; ++item)
                earlier = earlier || (items[item].label() && name == items[item].label());
            if (earlier)
                continue;
            if (matched == listed || !items[matched].label() || name != items[matched].label())
                return false;
            ++matched;
        }
    }
    return matched == listed;
}

// Lists the frame's channel names in the dialog. The list is rebuilt only when the names differ
// from those listed, so that a steady stream of frames neither allocates nor rebuilds a menu
// that the user may have open.
void listChannels(PreparationDialog& dialog, const Image& image) {
    if (listsChannelsOf(dialog.getChannelChoice(), image))
        return;
    dialog.clearChannels();
    if (image.getChannelSequence().empty())
        return;
    const unsigned count = static_cast<unsigned>(image.getNChannels());
    for (unsigned index = 0; index <= count; ++index)
        dialog.addChannel(image.GetChannel(index));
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
    // for. Returns which slots received a set.
    std::array<bool, Preparation::slots> commit(Sets& current) {
        std::array<bool, Preparation::slots> replaced{};
        for (int slot = 0; slot < Preparation::slots; ++slot)
            if (owned[slot]) {
                current[slot] = std::move(owned[slot]);
                replaced[slot] = true;
            }
        return replaced;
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

Preparation::Preparation() : Process("Preparation") {
    for (auto& set : filterSets)
        set = defaultSet();
    filters = {findIn(*filterSets[0], "Threshold"), findIn(*filterSets[1], "Erode"),
               findIn(*filterSets[2], "No Filter")};
}

Preparation::~Preparation() {
    // The set-up dialog refers to the filter dialogs, so it goes first; then the sets, slot 1
    // first.
    dialog.reset();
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

Dialog* Preparation::findFilterDialog(int slot, const std::string& name) const {
    const FilterMap& set = filterSet(slot, "findFilterDialog");
    const auto item = set.find(name);
    return item == set.end() ? nullptr : item->second.dialog.get();
}

std::vector<std::string> Preparation::getFilterNames(int slot) const {
    std::vector<std::string> names;
    for (const auto& item : filterSet(slot, "getFilterNames"))
        names.push_back(item.first);
    return names;
}

void Preparation::loadDialogFilters() {
    for (int slot = 0; slot < slots; ++slot)
        for (const auto& item : *filterSets[slot])
            dialog->addFilter(slot, item.first, item.second.dialog.get());
}

void Preparation::setup() {
    if (!dialog) {
        dialog = std::make_unique<PreparationDialog>(getName());
        loadDialogFilters();
        dialog->addAction(Update(*this, *dialog));
    }
    const Image& image = Host::instance().getImage();
    if (image.hasData() && !image.getChannelSequence().empty())
        for (unsigned index = 0; index <= static_cast<unsigned>(image.getNChannels()); ++index)
            dialog->addChannel(image.GetChannel(index));
    dialog->selectChannel(channel);
    for (int slot = 0; slot < slots; ++slot)
        dialog->selectFilter(slot, keyOf(*filterSets[slot], filters[slot]));
    dialog->show();
}

void Preparation::process(Image& image) {
    Process::process(image);
    // A choice the user has made in the dialog but that is not applied yet stays as it is.
    const bool showChannels = dialog && !dialog->isApplyPending();
    if (!image.hasData()) {
        if (showChannels)
            dialog->clearChannels();
        return;
    }
    Image::CoiKeeper keeper(image);
    if (showChannels) {
        listChannels(*dialog, image);
        dialog->selectChannel(channel);
    }
    // The stored channel holds for every frame that has it, whether the dialog exists or not,
    // so that a project behaves the same after it is saved and read again.
    if (hasChannel(image, channel))
        image.setCOI(image.GetChannel(channel));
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
        // The set-up dialog's filter items carry the dialogs of the sets about to be deleted.
        if (dialog)
            dialog->clearFilters();
        const auto replaced = read.commit(filterSets);
        for (int slot = 0; slot < slots; ++slot)
            if (replaced[slot])
                for (auto& item : *filterSets[slot])
                    if (!item.second.dialog)
                        attachDialog(item.second);
        filters = chosen;
        channel = readChannel;
        if (dialog) {
            loadDialogFilters();
            dialog->selectChannel(channel);
            for (int slot = 0; slot < slots; ++slot)
                dialog->selectFilter(slot, keyOf(*filterSets[slot], filters[slot]));
            // The dialog now shows what the stage holds; nothing is left to apply.
            dialog->cancelApply();
        }
    }
}

ODREL_SERIALIZE_INSTANCES(Preparation);
