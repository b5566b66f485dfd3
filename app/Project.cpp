#include "app/Project.h"

#include "app/ProjectFile.h"
#include "imaging/Serialization.h"

namespace {

// The scale as stored: refers to the project's two numbers.
struct Scale {
    double& m;
    double& n;
    template <class Archive> void serialize(Archive& archive, unsigned) {
        archive& boost::serialization::make_nvp("M", m);
        archive& boost::serialization::make_nvp("N", n);
    }
};

} // namespace

Project::Project() : tracking(std::make_unique<Tracking>()), output(std::make_unique<Output>()) {
    output->getRecording().setDataSource(tracking.get());
}

Project::~Project() {
    // The Recording refers to the Tracking: the chain goes before its data source.
    output.reset();
    tracking.reset();
}

template <class Archive> void Project::serialize(Archive& archive, unsigned) {
    // The Recording's data source is stored through a pointer to PointSource.
    archive.template register_type<Tracking>();
    archive& boost::serialization::make_nvp("Process", *output);
    Scale scale{m, n};
    archive& boost::serialization::make_nvp("Scale", scale);
    archive& boost::serialization::make_nvp("Angle", angle);
}

ODREL_SERIALIZE_INSTANCES(Project);

void Project::adoptDataSource() noexcept {
    Recording& recording = output->getRecording();
    Process* source = recording.getNext();
    if (source == tracking.get())
        return;
    if (Tracking* read = dynamic_cast<Tracking*>(source)) {
        tracking.reset(read);
        return;
    }
    // A project stored without a data source still follows the point, with a new Tracking; a
    // source of any other kind is not a stage this program can follow a point with.
    std::unique_ptr<Process> foreign(source);
    recording.setDataSource(tracking.get());
}

std::unique_ptr<Project> Project::load(const std::string& fileName) {
    auto project = std::make_unique<Project>();
    const bool read =
        ProjectFile::load(fileName, [&project](boost::archive::polymorphic_iarchive& archive) {
            // Whatever the library created is owned by the project when reading ends, also when
            // it ends with an error.
            struct Adopt {
                Project& project;
                ~Adopt() { project.adoptDataSource(); }
            } adopt{*project};
            archive >> boost::serialization::make_nvp("Odrel", *project);
        });
    if (!read)
        return nullptr;
    return project;
}

void Project::save(const std::string& fileName) {
    ProjectFile::save(fileName, [this](boost::archive::polymorphic_oarchive& archive) {
        archive << boost::serialization::make_nvp("Odrel", *this);
    });
}
