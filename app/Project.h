#pragma once

#include "app/ProjectFile.h"
#include "geometry/Calibration.h"
#include "geometry/LengthScale.h"
#include "geometry/Point2D.h"
#include "process/Output.h"
#include "process/records/Analysis.h"
#include "process/tracking/Tracking.h"

#include <boost/serialization/version.hpp>

#include <cstddef>
#include <memory>
#include <string>

// What a project file holds: the chain of stages (Output -> Recording -> Tracking ->
// Preparation) and the scale (m world length units correspond to n pixels, along a line at
// angle degrees). The project owns its stages and its scale, which the Output measures its
// offsets with.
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

    // Starts a new series at point (Output::setPoint). The tracking stage draws its cluster from
    // a sequence it starts again at every pick, so that the same frames, point and set-up give
    // the same Records in every run, in the window and in odrel-track alike.
    void pick(const Point2D& point);

    // Reads a project file into a new project, leaving every existing one untouched. Null when
    // there is no such file or its name has none of the three kinds; a file that is damaged,
    // of another kind than its name says, or not a regular file throws (ProjectFile::load). The
    // checking child reads the file, checks what it read, and runs rehearse() on it. A relative
    // recording directory lies in the file's directory.
    static std::unique_ptr<Project> load(const std::string& fileName);
    // Reads the bytes of a project file of that kind into a new project, without a child
    // process, and checks what was read: the Recording's data source must be a Tracking that
    // the archive made for it and no other object (std::runtime_error
    // "Application::loadProject - the project file is damaged"); the filters are checked as
    // they are read (Preparation).
    static std::unique_ptr<Project> read(const std::string& bytes, ProjectFile::Kind kind);
    // Writes the project safely (ProjectFile::save); the series in progress goes on. A relative
    // recording directory then lies in the file's directory.
    void save(const std::string& fileName);
    // The bytes a save in that kind would write now (ProjectFile::write), made in memory; the
    // project is left as it was.
    std::string stored(ProjectFile::Kind kind);
    // Does with the project what the program does with a loaded one, on things of its own:
    // saves it into memory in that kind, processes a small frame, follows a point in another.
    // Nothing is written to files; errors pass through.
    void rehearse(ProjectFile::Kind kind);

    // The video the project was working on (its path as the program opens it; empty for none)
    // and the frame it was on (from 0). A save stores the path relative to the project file's
    // directory when the video lies below it, and absolute otherwise; a load gives it back as
    // the program opens it.
    const std::string& getVideo() const { return video; }
    long getVideoFrame() const { return videoFrame; }
    // std::out_of_range "Project::setVideo - Frame out of range" for a frame outside 0 to
    // maxVideoFrame.
    void setVideo(const std::string& path, long frame);
    static constexpr long maxVideoFrame = 2147483647;
    static constexpr std::size_t maxVideoPath = 4096;
    // Show the frame as it came from its source under the drawing (Output::setOriginalShown).
    bool isOriginalShown() const { return output->isOriginalShown(); }
    void setOriginalShown(bool on) { output->setOriginalShown(on); }

    // Persistent form, the item "Odrel": Tracking registered first, then "Process" (the
    // Output and through it the whole chain), "Scale" ("M", "N": above 0, the smallest positive
    // number, to 1e15) and "Angle" (-89.99 to 89.99 degrees), and from class version 1 on
    // "Analysis", "Calibration" and "Version", the version of the program that wrote it (a project
    // of version 0 loads with none of them: no measures, and the scale alone from pixels to
    // length units); a number out of its range, or a version text of more than 32 characters or
    // of others than letters, digits and . - + ~, refuses the file with std::runtime_error
    // "Project::serialize - <item> out of range"; a class version above this program's (1) is
    // refused (checkClassVersion). From class version 2 on "OriginalPicture", "Video" (at most
    // maxVideoPath characters, no NUL) and "Frame" (0 to maxVideoFrame) follow; a project of an
    // earlier version loads with the original picture off and no video. A project that shows the
    // prepared frame and has no video is written in the version-1 form, byte for byte as before,
    // so that older programs keep reading it.
    template <class Archive> void serialize(Archive& archive, unsigned version);

    LengthScale scale;
    // The measures between the points and the derivatives that the Records are shown and
    // exported with.
    Analysis analysis;
    // The way from picture positions to world coordinates (lens, perspective, world frame) that
    // the Records are exported with; the default one measures with the scale alone.
    Calibration calibration;

    // The version of the program that wrote the project last read into it (Version::number()
    // then); empty for a new project and one of the first form.
    const std::string& getWrittenBy() const { return writtenBy; }

private:
    // Takes over the Tracking that reading created as the Recording's data source. Returns
    // false, taking nothing, when the data source read is an object of the project itself.
    bool adoptDataSource() noexcept;
    // Writes the project, in the version-1 form when it holds nothing of the later form.
    void writeTo(boost::archive::polymorphic_oarchive& archive);
    // Reads a whole project from the archive and checks it (see read()).
    static std::unique_ptr<Project> readFrom(boost::archive::polymorphic_iarchive& archive);

    std::unique_ptr<Tracking> tracking;
    std::unique_ptr<Output> output;
    std::string writtenBy;
    std::string video;
    long videoFrame = 0;
    // The directory a relative video path is stored against while a file is written; empty for
    // a save to memory, which stores the path as it is.
    std::string videoDirectory;
};

BOOST_CLASS_VERSION(Project, 2)
