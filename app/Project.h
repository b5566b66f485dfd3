#pragma once

#include "process/Output.h"
#include "process/Tracking.h"

#include <memory>
#include <string>

// What a project file holds: the chain of stages (Output -> Recording -> Tracking ->
// Preparation) and the scale (m world length units correspond to n pixels, along a line at
// angle degrees). The project owns its stages.
class Project {
public:
    // The default chain and scale: 120 length units for 1600 pixels at 45 degrees.
    Project();
    ~Project();
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    Output& getOutput() { return *output; }
    const Output& getOutput() const { return *output; }
    // The stage that follows the point: the Recording's data source.
    Tracking& getTracking() { return *tracking; }

    // Reads a project file into a new project, leaving every existing one untouched. Null when
    // the file cannot be opened or its name has none of the three kinds; a file that is damaged
    // or of another kind than its name says throws (ProjectFile::load).
    static std::unique_ptr<Project> load(const std::string& fileName);
    // Writes the project safely (ProjectFile::save). Saving closes the series in progress.
    void save(const std::string& fileName);

    // Persistent form, the item "Odrel": Tracking registered first, then "Process" (the
    // Output and through it the whole chain), "Scale" ("M", "N") and "Angle".
    template <class Archive> void serialize(Archive& archive, unsigned version);

    double m = 120.0;
    double n = 1600.0;
    double angle = 45.0;

private:
    // Takes over the Tracking that reading created as the Recording's data source.
    void adoptDataSource() noexcept;

    std::unique_ptr<Tracking> tracking;
    std::unique_ptr<Output> output;
};
