#include "app/Application.h"

#include "app/ProjectFile.h"
#include "ui/MainWindow.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include <stdexcept>
#include <utility>

void Application::loadProject(const std::string& fileName) {
    // Checking and reading a large project takes a while; the window says so meanwhile.
    struct BusyCursor {
        MainWindow& window;
        explicit BusyCursor(MainWindow& window) : window(window) {
            window.cursor(FL_CURSOR_WAIT);
            Fl::flush();
        }
        ~BusyCursor() { window.cursor(FL_CURSOR_DEFAULT); }
    } busy(*window);
    // The file is read into a new chain; the current set-up and recordings stay untouched until
    // the whole file has been read.
    std::unique_ptr<Project> loaded = Project::load(fileName);
    if (!loaded)
        return;
    project.swap(loaded);
    project->getOutput().getRecording().setSourceFrame(&image);
    savedForm = storedForm();
    // The menu entries carry the stages: they must name the stages that now process frames
    // before the replaced ones, and their editors with their dialogs, are freed.
    buildMenus();
    editors.clear();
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
    savedForm = storedForm();
    return true;
}
