#pragma once

#include "process/records/Measure.h"

#include <cstddef>
#include <vector>

// What the project computes from its Records: the measures between the followed points (at
// most maxMeasures), whether their time derivatives are added as columns, the Savitzky-Golay
// window and order they are taken with, and the unit strains are given in. The setters check
// their values and leave the analysis as it was when they refuse one.
class Analysis {
public:
    static constexpr std::size_t maxMeasures = 64;

    const std::vector<Measure>& getMeasures() const { return measures; }
    // Throws std::invalid_argument "Analysis - Too many measures" above maxMeasures.
    void setMeasures(std::vector<Measure> list);
    // The same text when the list is full.
    void addMeasure(const Measure& measure);
    // Throws std::out_of_range "Analysis - No such measure".
    void removeMeasure(std::size_t index);

    bool areDerivativesEnabled() const { return derivativesEnabled; }
    void setDerivativesEnabled(bool enabled) { derivativesEnabled = enabled; }

    // Whether every point's match score against its key frame gets a column ("P1 match").
    bool areMatchesShown() const { return matchesShown; }
    void setMatchesShown(bool shown) { matchesShown = shown; }

    unsigned getWindow() const { return window; }
    unsigned getOrder() const { return order; }
    // Sets both together, as SavitzkyGolay::check allows them (and throws what it throws).
    void setSmoothing(unsigned window, unsigned order);

    Measure::StrainUnit getStrainUnit() const { return strainUnit; }
    void setStrainUnit(Measure::StrainUnit unit) { strainUnit = unit; }

    bool operator==(const Analysis& other) const;
    bool operator!=(const Analysis& other) const { return !(*this == other); }

    // Persistent form: "MeasureCount", then each Measure as "Measure", "Derivatives", "Window",
    // "Order", "StrainUnit", "Matches". Loading checks the count (at most maxMeasures) before any
    // measure is read, and every number against its range, refusing the file with
    // std::runtime_error "Analysis::serialize - <item> out of range" (Order also when it is not
    // below Window); a class version above 0 is refused (checkClassVersion). A refused load leaves
    // the analysis as it was.
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    std::vector<Measure> measures;
    bool derivativesEnabled = false;
    unsigned window = 7;
    unsigned order = 2;
    Measure::StrainUnit strainUnit = Measure::StrainUnit::Microstrain;
    bool matchesShown = false;
};
