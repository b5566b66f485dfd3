#include "app/Application.h"

#include "app/ProjectFile.h"
#include "ui/MainWindow.h"

#include <stdexcept>
#include <utility>

void Application::loadProject(const std::string& fileName) {
    // The file is read into a new chain; the current set-up and recordings stay untouched until
    // the whole file has been read.
    std::unique_ptr<Project> loaded = Project::load(fileName);
    if (!loaded)
        return;
    project.swap(loaded);
    // The menu entries carry the stages: they must name the stages that now process frames
    // before the replaced ones, with their dialogs, are freed.
    buildMenus();
    loaded.reset();
    if (image.hasData())
        processImage();
}

bool Application::saveProject(const std::string& fileName) {
    // A name of none of the three kinds is refused before anything is asked or written.
    if (ProjectFile::kindOf(fileName) == ProjectFile::Kind::None)
        throw std::runtime_error("Application::saveProject - Unknown project file type");
    if (askForOverwriting(fileName) != 1)
        return false;
    project->save(fileName);
    return true;
}
