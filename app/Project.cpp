#include "app/Project.h"

#include "app/Version.h"

#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "imaging/Serialization.h"

#include <boost/serialization/string.hpp>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

namespace {

const char* const damaged = "Application::loadProject - the project file is damaged";

std::string directoryOf(const std::string& fileName) {
    const auto slash = fileName.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

// The scale as stored: refers to the project's two numbers.
struct Scale {
    double& m;
    double& n;
    template <class Archive> void serialize(Archive& archive, unsigned) {
        // Above 0: the smallest positive number is the lowest, the bound the scale's own
        // conversions check (LengthScale).
        const double lowest = std::numeric_limits<double>::denorm_min();
        rangedNvp(archive, "Project", "M", m, lowest, 1e15);
        rangedNvp(archive, "Project", "N", n, lowest, 1e15);
    }
};

// The path stored for a video: relative to directory when the video lies below it, as it is
// otherwise (absolute, as the program opens it).
std::string storedVideoPath(const std::string& video, const std::string& directory) {
    namespace fs = std::filesystem;
    if (video.empty() || directory.empty())
        return video;
    std::error_code error;
    const fs::path base = fs::weakly_canonical(fs::absolute(directory, error), error);
    const fs::path file = fs::weakly_canonical(fs::absolute(video, error), error);
    if (error)
        return video;
    const fs::path relative = file.lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..")
        return file.string();
    return relative.string();
}

} // namespace

Project::Project() : tracking(std::make_unique<Tracking>()), output(std::make_unique<Output>()) {
    output->getRecording().setDataSource(tracking.get());
    output->setLengthScale(&scale);
    output->setCalibration(&calibration);
}

Project::~Project() {
    // The Recording refers to the Tracking: the chain goes before its data source.
    output.reset();
    tracking.reset();
}

void Project::pick(const Point2D& point) {
    output->setPoint(point);
}

template <class Archive> void Project::serialize(Archive& archive, unsigned version) {
    checkClassVersion(archive, "Project", version, boost::serialization::version<Project>::value);
    // The Recording's data source is stored through a pointer to PointSource.
    archive.template register_type<Tracking>();
    archive& boost::serialization::make_nvp("Process", *output);
    Scale stored{scale.m, scale.n};
    archive& boost::serialization::make_nvp("Scale", stored);
    // The scale dialog offers 5 to 85 degrees; an offset needs an angle below 90.
    rangedNvp(archive, "Project", "Angle", scale.angle, -89.99, 89.99);
    // Projects of the first form measure nothing between points and measure with the scale
    // alone.
    if (version >= 1) {
        archive& boost::serialization::make_nvp("Analysis", analysis);
        archive& boost::serialization::make_nvp("Calibration", calibration);
    } else if constexpr (Archive::is_loading::value) {
        analysis = Analysis();
        calibration = Calibration();
    }
    if (version >= 2) {
        bool original = output->isOriginalShown();
        rangedNvp(archive, "Project", "OriginalPicture", original);
        std::string path;
        if constexpr (Archive::is_saving::value)
            path = storedVideoPath(video, videoDirectory);
        archive& boost::serialization::make_nvp("Video", path);
        long frame = videoFrame;
        rangedNvp(archive, "Project", "Frame", frame, 0L, maxVideoFrame);
        if constexpr (Archive::is_loading::value) {
            if (path.size() > maxVideoPath || path.find('\0') != std::string::npos)
                throw std::runtime_error("Project::serialize - Video out of range");
            output->setOriginalShown(original);
            video = path;
            videoFrame = frame;
        }
    } else if constexpr (Archive::is_loading::value) {
        output->setOriginalShown(false);
        video.clear();
        videoFrame = 0;
    }
    // The version of the program that wrote the file, for whoever reads it later.
    if constexpr (Archive::is_saving::value) {
        if (version >= 1) {
            const std::string number = Version::number();
            archive& boost::serialization::make_nvp("Version", number);
        }
    } else {
        writtenBy.clear();
        if (version >= 1) {
            std::string number;
            archive& boost::serialization::make_nvp("Version", number);
            const bool plain =
                number.size() <= 32 && std::all_of(number.begin(), number.end(), [](char c) {
                    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '+' || c == '~';
                });
            if (!plain)
                throw std::runtime_error("Project::serialize - Version out of range");
            writtenBy = number;
        }
    }
}

ODREL_SERIALIZE_INSTANCES(Project);

namespace {

// A project in its version-1 form: the same items as Project writes at version 1, under a class
// of that version, which the archive numbers as it would the project. Written for a project that
// holds nothing the later form adds.
struct FirstForm {
    Project& project;
    template <class Archive> void serialize(Archive& archive, unsigned) {
        project.serialize(archive, 1);
    }
};

} // namespace

BOOST_CLASS_VERSION(FirstForm, 1)

void Project::setVideo(const std::string& path, long frame) {
    if (frame < 0 || frame > maxVideoFrame)
        throw std::out_of_range("Project::setVideo - Frame out of range");
    video = path;
    videoFrame = frame;
}

void Project::writeTo(boost::archive::polymorphic_oarchive& archive) {
    if (video.empty() && !output->isOriginalShown()) {
        FirstForm form{*this};
        archive << boost::serialization::make_nvp("Odrel", form);
    } else {
        archive << boost::serialization::make_nvp("Odrel", *this);
    }
}

bool Project::adoptDataSource() noexcept {
    Recording& recording = output->getRecording();
    Process* source = recording.getNext();
    if (source == tracking.get())
        return true;
    // The data source is the first pointer of a project: a reference stored in its place can
    // name only an object read before it, which is the project, its Output or its Recording.
    const void* address = source;
    if (address == this || address == static_cast<const Process*>(output.get()) ||
        address == static_cast<const Process*>(&recording)) {
        recording.setDataSource(tracking.get());
        return false;
    }
    if (source && typeid(*source) == typeid(Tracking)) {
        tracking.reset(static_cast<Tracking*>(source));
        return true;
    }
    // A project stored without a data source still follows the point, with a new Tracking; a
    // source of any other kind is not a stage this program can follow a point with.
    std::unique_ptr<Process> foreign(source);
    recording.setDataSource(tracking.get());
    return true;
}

std::unique_ptr<Project> Project::readFrom(boost::archive::polymorphic_iarchive& archive) {
    auto project = std::make_unique<Project>();
    // Whatever the library created is owned by the project when reading ends, also when it ends
    // with an error.
    struct Adopt {
        Project& project;
        bool done = false;
        ~Adopt() {
            if (!done)
                project.adoptDataSource();
        }
    } adopt{*project};
    archive >> boost::serialization::make_nvp("Odrel", *project);
    adopt.done = true;
    if (!project->adoptDataSource())
        throw std::runtime_error(damaged);
    return project;
}

std::unique_ptr<Project> Project::read(const std::string& bytes, ProjectFile::Kind kind) {
    std::unique_ptr<Project> project;
    ProjectFile::read(bytes, kind, [&project](boost::archive::polymorphic_iarchive& archive) {
        project = readFrom(archive);
    });
    return project;
}

std::unique_ptr<Project> Project::load(const std::string& fileName) {
    const ProjectFile::Kind kind = ProjectFile::kindOf(fileName);
    std::unique_ptr<Project> project;
    const bool read = ProjectFile::load(
        fileName,
        [&project](boost::archive::polymorphic_iarchive& archive) { project = readFrom(archive); },
        [&project, kind] {
            project->rehearse(kind);
            project.reset();
        });
    if (!read)
        return nullptr;
    const std::string directory = directoryOf(fileName);
    project->getOutput().getRecording().setBaseDirectory(directory);
    if (!project->video.empty() && std::filesystem::path(project->video).is_relative())
        project->video = (std::filesystem::path(directory) / project->video).string();
    return project;
}

void Project::save(const std::string& fileName) {
    // The video's path is stored against the file's directory during this write only.
    struct Directory {
        std::string& directory;
        ~Directory() { directory.clear(); }
    } during{videoDirectory};
    videoDirectory = directoryOf(fileName);
    ProjectFile::save(fileName,
                      [this](boost::archive::polymorphic_oarchive& archive) { writeTo(archive); });
    output->getRecording().setBaseDirectory(directoryOf(fileName));
}

std::string Project::stored(ProjectFile::Kind kind) {
    std::ostringstream bytes;
    ProjectFile::write(bytes, kind,
                       [this](boost::archive::polymorphic_oarchive& archive) { writeTo(archive); });
    return bytes.str();
}

void Project::rehearse(ProjectFile::Kind kind) {
    stored(kind);
    // A textured frame, so that the filters and the tracker have something to work on.
    cv::Mat pixels(48, 64, CV_8UC3);
    cv::randu(pixels, 0, 256);
    Image frame(pixels.clone());
    output->process(frame);
    Image second(pixels);
    tracking->setPoint(Point2D(32, 24));
    tracking->process(second);
}
