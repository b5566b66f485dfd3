#include "app/Application.h"

#include "ui/MainWindow.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include <memory>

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
    std::unique_ptr<Project> replaced = session.load(fileName);
    if (!replaced)
        return;
    step.setChain(session.getOutput(), session.getProject().getTracking());
    // The menu entries carry the stages: they must name the stages that now process frames
    // before the replaced ones, and their editors with their dialogs, are freed.
    buildMenus();
    editors.clear();
    replaced.reset();
    if (step.getImage().hasData())
        processImage();
}
