/*
 * Holds the choice of measures, smoothing, strain unit and extra columns, and guards it against
 * values out of bounds. The functions that can refuse a value test it before they touch a member.
 * Loading follows the same idea on a larger scale: it fills a separate object and takes it over in
 * the last step. Saving and loading must go through the items in the same order.
 */
#include "process/records/Analysis.h"

#include "imaging/Serialization.h"
#include "process/records/SavitzkyGolay.h"

#include <stdexcept>
#include <utility>

// The header gives window and order the plain numbers 7 and 2; this stops the build when the
// smoothing's defaults move away from them.
static_assert(SavitzkyGolay::defaultWindow == 7 && SavitzkyGolay::defaultOrder == 2,
              "the analysis starts with the smoothing's defaults");

void Analysis::setMeasures(std::vector<Measure> list) {
    // A list of exactly 64 is accepted here, while addMeasure() refuses at 64 because it is about
    // to add one more.
    if (list.size() > maxMeasures)
        throw std::invalid_argument("Analysis - Too many measures");
    measures = std::move(list);
}

void Analysis::addMeasure(const Measure& measure) {
    if (measures.size() >= maxMeasures)
        throw std::invalid_argument("Analysis - Too many measures");
    measures.push_back(measure);
}

void Analysis::removeMeasure(std::size_t index) {
    // An empty list refuses every index, 0 included.
    if (index >= measures.size())
        throw std::out_of_range("Analysis - No such measure");
    measures.erase(measures.begin() + static_cast<std::ptrdiff_t>(index));
}

void Analysis::setSmoothing(unsigned newWindow, unsigned newOrder) {
    // Checked before either member is assigned, so a refused pair never leaves a new window beside
    // an old order.
    SavitzkyGolay::check(newWindow, newOrder);
    window = newWindow;
    order = newOrder;
}

bool Analysis::operator==(const Analysis& other) const {
    // The order of the measures counts: the same measures in another sequence make a different
    // analysis.
    return measures == other.measures && derivativesEnabled == other.derivativesEnabled &&
           window == other.window && order == other.order && strainUnit == other.strainUnit &&
           matchesShown == other.matchesShown;
}

template <class Archive> void Analysis::serialize(Archive& archive, unsigned version) {
    checkClassVersion(archive, "Analysis", version, 0);
    const char* owner = "Analysis";
    if constexpr (Archive::is_saving::value) {
        unsigned count = static_cast<unsigned>(measures.size());
        archive& boost::serialization::make_nvp("MeasureCount", count);
        for (Measure& measure : measures)
            archive& boost::serialization::make_nvp("Measure", measure);
        archive& boost::serialization::make_nvp("Derivatives", derivativesEnabled);
        archive& boost::serialization::make_nvp("Window", window);
        archive& boost::serialization::make_nvp("Order", order);
        // Stored as the enumerator's number, so renumbering StrainUnit would change the meaning of
        // saved files.
        unsigned unit = static_cast<unsigned>(strainUnit);
        archive& boost::serialization::make_nvp("StrainUnit", unit);
        rangedNvp(archive, owner, "Matches", matchesShown);
    } else {
        // Everything is read into a new analysis first, so that a refused file changes nothing.
        unsigned count = 0;
        // The limit is applied before the reserve and the loop below, so a damaged count cannot
        // ask for a huge allocation.
        rangedNvp(archive, owner, "MeasureCount", count, 0u, static_cast<unsigned>(maxMeasures));
        Analysis loaded;
        loaded.measures.reserve(count);
        for (unsigned k = 0; k < count; ++k) {
            Measure measure;
            archive& boost::serialization::make_nvp("Measure", measure);
            loaded.measures.push_back(measure);
        }
        rangedNvp(archive, owner, "Derivatives", loaded.derivativesEnabled);
        rangedNvp(archive, owner, "Window", loaded.window, SavitzkyGolay::minWindow,
                  SavitzkyGolay::maxWindow);
        // The range check looks only at the two ends, so an even window between them has to be
        // caught here.
        if (loaded.window % 2 == 0)
            throw std::runtime_error("Analysis::serialize - Window out of range");
        rangedNvp(archive, owner, "Order", loaded.order, SavitzkyGolay::minOrder,
                  SavitzkyGolay::maxOrder);
        // Needs the window already read: a window of 5 leaves 4 as the highest order this test
        // accepts.
        if (loaded.order >= loaded.window)
            throw std::runtime_error("Analysis::serialize - Order out of range");
        unsigned unit = 0;
        rangedNvp(archive, owner, "StrainUnit", unit, 0u, 1u);
        // The range 0 to 1 just checked makes this cast land on a named unit.
        loaded.strainUnit = static_cast<Measure::StrainUnit>(unit);
        rangedNvp(archive, owner, "Matches", loaded.matchesShown);
        *this = std::move(loaded);
    }
}

ODREL_SERIALIZE_INSTANCES(Analysis);
