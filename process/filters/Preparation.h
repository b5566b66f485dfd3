#pragma once

#include "process/Process.h"

#include <opencv2/core/types.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

class BandedChain;
class Filter;
struct FilterMap;

// Conditions every frame before the point is tracked in it. Each of three filter slots
// ("Filter 1" to "Filter 3") holds one filter of every kind, keyed by its display name, with its
// own parameters; one filter per slot is selected. Per frame the three selected filters are applied
// in slot order, in place, to the channel named by getChannel() when the frame has a channel of
// that name, and otherwise to the frame as it comes. No inner stage.
class Preparation : public Process {
public:
    static constexpr int slots = 3;

    // Every slot holds a filter of every kind of FilterRegistry, with the settings it makes:
    // "Canny" (0, 50, Sobel 3x3), "Dilate" (1), "Erode" (1), "Low-Pass", "No Filter" and
    // "Threshold" (48, To Zero); slot 1 selects "Threshold", slot 2 "Erode", slot 3 "No Filter".
    Preparation();
    ~Preparation() override;

    const Process* getNext() const override { return nullptr; }
    Process* getNext() override { return nullptr; }
    void process(Image& image) override;
    // Prepares the part of the frame (in the coordinates of its region of interest) exactly as
    // process() does, and may leave the pixels beyond it as they came: the filters run on the
    // part widened by the sum of their reach (Filter::reach), clipped to the region. The whole
    // region when a selected filter's reach is unbounded. Returns what was prepared exactly:
    // the part, or the whole region.
    cv::Rect processPart(Image& image, const cv::Rect& part);
    // What processPart reads of the frame for that part (in the same coordinates): the part
    // widened by the filters' reach within the region, or the whole region.
    cv::Rect partRead(const Image& image, const cv::Rect& part) const;

    // The name of the channel to filter, as the frames name their channels; empty for none.
    const std::string& getChannel() const { return channel; }
    void setChannel(const std::string& name) { channel = name; }
    // The selected filter of a slot 0 to 2 (std::out_of_range "Preparation::getFilter - Invalid
    // slot" for another slot, likewise for the functions below).
    Filter& getFilter(int slot) const;
    // Selects the slot's filter of that name; false, and nothing changes, when there is none.
    bool selectFilter(int slot, const std::string& name);
    // The slot's filter of that name, or null.
    Filter* findFilter(int slot, const std::string& name) const;
    // The key (the name it is chosen by) of the slot's selected filter.
    std::string getFilterKey(int slot) const;
    // The names of the slot's filters, in key order.
    std::vector<std::string> getFilterNames(int slot) const;
    // Counts the reads of a persistent form: each may replace the filters, so that what refers
    // to a filter by its address (an editor's dialogs) tells by this that it must look again.
    unsigned getFilterGeneration() const { return generation; }

    // Persistent form: "Process", "Channel", "FilterSets" (the three sets), "Filters" (the three
    // selected filters, referring into the sets). Reading checks what it read before it takes it
    // over, and throws std::runtime_error leaving the stage as it was when a set or a filter is
    // shared by two owners or a slot's selection cannot be repaired; a selection that is null or
    // not a filter of its slot's set becomes that set's "No Filter", and a slot whose set is not
    // read keeps its set.
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    FilterMap& filterSet(int slot, const char* operation) const;
    void applyFilters(Image& image);

    std::string channel;
    std::array<std::unique_ptr<FilterMap>, slots> filterSets;
    // Each points at a filter of the set of its slot.
    std::array<Filter*, slots> filters{};
    unsigned generation = 0;
    // The filters of a large frame in one pass of bands, where that applies.
    std::unique_ptr<BandedChain> banded;
};
