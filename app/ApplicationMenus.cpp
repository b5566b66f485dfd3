#include "app/Application.h"

#include "process/Process.h"
#include "ui/ErrorReport.h"
#include "ui/MainWindow.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Menu_.H>
#include <FL/fl_ask.H>

#include <vector>

namespace {

// Menu callbacks are trampolines into the application's commands; an error is reported and the
// program goes on.
template <void (Application::*command)()> void runCommand(Fl_Widget*, void* data) {
    if (Application* application = static_cast<Application*>(data))
        ErrorReport::guard([application] { (application->*command)(); });
}

// The toggle's check mark is the state: the menu has flipped it before the callback.
void fastToggled(Fl_Widget* widget, void* data) {
    Application* application = static_cast<Application*>(data);
    const Fl_Menu_Item* item = widget ? static_cast<Fl_Menu_*>(widget)->mvalue() : nullptr;
    if (application && item)
        ErrorReport::guard(
            [application, item] { application->setAsFastAsPossible(item->value() != 0); });
}

void setupStage(Fl_Widget*, void* data) {
    if (Process* stage = static_cast<Process*>(data))
        ErrorReport::guard([stage] { stage->setup(); });
}

} // namespace

void Application::buildMenus() {
    Fl_Menu_Bar& menu = window->getMenuBar();
    menu.clear();
    menu.add("&File/&New Project", FL_CTRL + 'n', runCommand<&Application::newProject>, this, 0);
    menu.add("&File/_&Open/&Capture...", FL_CTRL + 'o',
             runCommand<static_cast<void (Application::*)()>(&Application::openCapture)>, this, 0);
    menu.add("&File/_&Open/&Video...", FL_CTRL + FL_SHIFT + 'o',
             runCommand<&Application::openVideo>, this, 0);
    menu.add("&File/_&Open/_&Image...", FL_CTRL + 'i', runCommand<&Application::openImage>, this,
             0);
    menu.add("&File/_&Open/&Project...", FL_CTRL + 'p', runCommand<&Application::openProject>, this,
             0);
    menu.add("&File/&Save Project", FL_CTRL + 's', runCommand<&Application::saveCurrentProject>,
             this, 0);
    menu.add("&File/_&Save Project As...", FL_CTRL + FL_SHIFT + 's',
             runCommand<&Application::saveProjectAs>, this, 0);
    menu.add("&File/&Export Records...", FL_CTRL + 'e', runCommand<&Application::exportRecords>,
             this, 0);
    menu.add("&File/&Quit", 0, runCommand<&Application::quit>, this, 0);
    menu.add("&Video/&Pause or Resume", ' ', runCommand<&Application::togglePause>, this, 0);
    menu.add("&Video/&Step Forward", FL_Right, runCommand<&Application::stepFrame>, this, 0);
    menu.add("&Video/_&Go to Frame...", FL_CTRL + 'g', runCommand<&Application::goToFrame>, this,
             0);
    menu.add("&Video/&As Fast As Possible", FL_CTRL + 'f', fastToggled, this,
             FL_MENU_TOGGLE | (asFastAsPossible ? FL_MENU_VALUE : 0));
    menu.add("&Setup/&General...", 0, runCommand<&Application::setupGeneral>, this, 0);
    menu.add("&Setup/&Scale...", 0, runCommand<&Application::setupScale>, this, 0);
    menu.add("&Info/&About...", 0, runCommand<&Application::about>, this, 0);

    std::vector<Process*> stages{&project->getOutput()};
    while (Process* next = stages.back()->getNext())
        stages.push_back(next);
    // Innermost stage first, the order in which the stages work on a frame.
    for (auto stage = stages.rbegin(); stage != stages.rend(); ++stage)
        menu.add(("&Setup/Processes/&" + (*stage)->getName() + "...").c_str(), 0, setupStage,
                 *stage, 0);
}

void Application::newProject() {
    const int answer = askForSaving();
    if (answer == 1 || answer == 2)
        project->getOutput().reset();
}

void Application::openProject() {
    const std::string fileName = chooseProjectFile("Open a project file");
    if (fileName.empty())
        return;
    loadProject(fileName);
    setTitle(fileName);
}

void Application::saveCurrentProject() {
    saveProject(getFileName());
}

void Application::saveProjectAs() {
    const std::string fileName = chooseProjectFile("Save project file");
    if (fileName.empty())
        return;
    saveProject(fileName);
    setTitle(fileName);
}

void Application::quit() {
    window->hide();
}

void Application::about() {
    fl_message("%s V0.9\nFollows a point through camera pictures and measures how far it "
               "moves.\nMade by the Odrel developers.",
               getProgramName());
}
