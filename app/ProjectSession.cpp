#include "app/ProjectSession.h"

#include "app/ProjectFile.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

ProjectSession::ProjectSession(Question question)
    : question(question), project(std::make_unique<Project>()) {
    // Without a default project file the default set-up is where the user starts.
    savedForm = storedForm();
}

ProjectSession::~ProjectSession() = default;

void ProjectSession::setScale(double m, double n, double angle) {
    project->scale.m = m;
    project->scale.n = n;
    project->scale.angle = angle;
}

std::string ProjectSession::getFileName() const {
    return fileNamed ? fileName : "Odrel.xml";
}

void ProjectSession::setFileName(const std::string& name) {
    fileName = name;
    fileNamed = true;
}

std::unique_ptr<Project> ProjectSession::load(const std::string& name) {
    // The file is read into a new chain; the current set-up and recordings stay untouched until
    // the whole file has been read.
    std::unique_ptr<Project> loaded = Project::load(name);
    if (!loaded)
        return nullptr;
    project.swap(loaded);
    savedForm = storedForm();
    ownFile = name;
    return loaded;
}

bool ProjectSession::save(const std::string& name) {
    // A name of none of the three kinds is refused before anything is asked or written.
    if (ProjectFile::kindOf(name) == ProjectFile::Kind::None)
        throw std::runtime_error("Application::saveProject - Unknown project file type");
    // The file this project was read from or saved to is its own: saving it again asks nothing.
    if (!isOwnFile(name) && askForOverwriting(name) != 1)
        return false;
    project->save(name);
    savedForm = storedForm();
    ownFile = name;
    return true;
}

void ProjectSession::startNew() {
    project->getOutput().reset();
    savedForm = storedForm();
}

int ProjectSession::askForOverwriting(const std::string& name) {
    std::error_code error;
    if (!std::filesystem::exists(name, error))
        return 1;
    const std::string::size_type slash = name.rfind('/');
    const std::string shortName = slash == std::string::npos ? name : name.substr(slash + 1);
    const int answer = question("The file \"" + shortName + "\" already exists.\nOverwrite it?",
                                "Cancel", "Overwrite", nullptr);
    if (answer < 0 || answer > 2)
        throw std::runtime_error("Application::askForOverwriting - Invalid Choice");
    return answer;
}

bool ProjectSession::isOwnFile(const std::string& name) const {
    if (ownFile.empty())
        return false;
    std::error_code error;
    return name == ownFile || std::filesystem::equivalent(name, ownFile, error);
}

bool ProjectSession::hasUnsavedData() {
    return storedForm() != savedForm;
}

std::string ProjectSession::storedForm() {
    // The binary form holds every number exactly, and is the quickest to make.
    return project->stored(ProjectFile::Kind::Binary);
}

int ProjectSession::askToSave() {
    const int answer =
        question("There is unsaved project data.\nSave now?", "Cancel", "Save", "Don't Save");
    switch (answer) {
    case 0:
    case 2:
        return answer;
    case 1:
        // Save counts only when the file was really written: otherwise the recording would be
        // thrown away although it was never stored.
        return save(getFileName()) ? 1 : 0;
    default:
        throw std::runtime_error("Application::askForSaving - Invalid Choice");
    }
}
