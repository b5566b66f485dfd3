/*
 * Fills the menu bar and carries out some of the commands behind it: starting, opening and saving
 * projects, the original picture, quitting and the help boxes. An entry holds a plain callback and
 * a pointer, which is the application or, under Processes, a stage. The callback casts the pointer
 * back and runs the command inside ErrorReport::guard, so that an error ends the command and not
 * the event loop. buildMenus copies the toggles' states and the stage pointers as they are when it
 * runs, so it has to run again once a project is replaced and before the old stages are freed.
 */
#include "app/Application.h"

#include "app/Version.h"
#include "process/Process.h"
#include "ui/ErrorReport.h"
#include "ui/MainWindow.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Menu_.H>
#include <FL/fl_ask.H>

#include <string>
#include <vector>

namespace {

// Menu callbacks are trampolines into the application's commands; an error is reported and the
// program goes on.
template <void (Application::*command)()> void runCommand(Fl_Widget*, void* data) {
    // The command is a template argument, so each instantiation is a plain function that fits the
    // toolkit's callback type and leaves the data pointer for the application. The parameter's
    // type also picks the overload without arguments where a command has several, as openCapture
    // does.
    if (Application* application = static_cast<Application*>(data))
        ErrorReport::guard([application] { (application->*command)(); });
}

// Playback is looked up when the entry is chosen, so these entries carry the application pointer
// like the others and not a Playback pointer.
template <void (Playback::*command)()> void playbackCommand(Fl_Widget*, void* data) {
    if (Application* application = static_cast<Application*>(data))
        ErrorReport::guard([application] { (application->getPlayback().*command)(); });
}

// The toggle's check mark is the state: the menu has flipped it before the callback.
void fastToggled(Fl_Widget* widget, void* data) {
    Application* application = static_cast<Application*>(data);
    // mvalue() is the entry picked last, here the toggle itself; it is null while nothing has been
    // picked.
    const Fl_Menu_Item* item = widget ? static_cast<Fl_Menu_*>(widget)->mvalue() : nullptr;
    if (application && item)
        ErrorReport::guard([application, item] {
            application->getPlayback().setAsFastAsPossible(item->value() != 0);
        });
}

// Reads the flipped check mark as fastToggled does, but the state goes into the project and the
// current picture is processed again.
void originalToggled(Fl_Widget* widget, void* data) {
    Application* application = static_cast<Application*>(data);
    const Fl_Menu_Item* item = widget ? static_cast<Fl_Menu_*>(widget)->mvalue() : nullptr;
    if (application && item)
        ErrorReport::guard(
            [application, item] { application->showOriginalPicture(item->value() != 0); });
}

// The data is a stage here, not the application, which is why the editors are reached through
// Application::instance(). buildMenus must pass exactly a Process pointer, since the cast from
// void* is not checked.
void stageChosen(Fl_Widget*, void* data) {
    if (Process* stage = static_cast<Process*>(data))
        ErrorReport::guard([stage] { Application::instance().getEditors().show(*stage); });
}

} // namespace

// Rebuilds the whole menu. Clearing first drops the entries that carry stages of the previous
// chain, which must not be chosen once those stages are gone.
void Application::buildMenus() {
    Fl_Menu_Bar& menu = window->getMenuBar();
    menu.clear();
    // In these paths "/" opens a submenu, "&" marks the underlined key and a leading "_" draws a
    // divider after the entry.
    menu.add("&File/&New Project", FL_CTRL + 'n', runCommand<&Application::newProject>, this, 0);
    menu.add("&File/_&Open/&Capture...", FL_CTRL + 'o', runCommand<&Application::openCapture>, this,
             0);
    menu.add("&File/_&Open/&Video...", FL_CTRL + FL_SHIFT + 'o',
             runCommand<&Application::openVideo>, this, 0);
    menu.add("&File/_&Open/&Stream...", 0, runCommand<&Application::openStream>, this, 0);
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
    menu.add("&Video/&Pause or Resume", ' ', playbackCommand<&Playback::togglePause>, this, 0);
    menu.add("&Video/&Step Forward", FL_Right, playbackCommand<&Playback::stepFrame>, this, 0);
    menu.add("&Video/Step &Back", FL_Left, playbackCommand<&Playback::stepBack>, this, 0);
    menu.add("&Video/Go to S&tart", FL_Home, playbackCommand<&Playback::goToStart>, this, 0);
    menu.add("&Video/Go to &End", FL_End, playbackCommand<&Playback::goToEnd>, this, 0);
    menu.add("&Video/_&Go to Frame...", FL_CTRL + 'g', runCommand<&Application::goToFrame>, this,
             0);
    // The check mark is set from the playback's present state, so a rebuilt menu does not fall out
    // of step with it: while playing as fast as possible the flags are FL_MENU_TOGGLE |
    // FL_MENU_VALUE, otherwise FL_MENU_TOGGLE alone.
    menu.add("&Video/&As Fast As Possible", FL_CTRL + 'f', fastToggled, this,
             FL_MENU_TOGGLE | (playback.isAsFastAsPossible() ? FL_MENU_VALUE : 0));
    menu.add("&Video/&Undo Track Change", FL_CTRL + 'z', runCommand<&Application::undoTrackChange>,
             this, 0);
    menu.add("&View/&Records...", FL_CTRL + 'r', runCommand<&Application::showRecords>, this, 0);
    // This state belongs to the project, so the rebuild after opening one shows that project's
    // setting.
    menu.add("&View/&Original Picture", 0, originalToggled, this,
             FL_MENU_TOGGLE | (session.getProject().isOriginalShown() ? FL_MENU_VALUE : 0));
    menu.add("&Setup/&General...", 0, runCommand<&Application::setupGeneral>, this, 0);
    menu.add("&Setup/&Scale...", 0, runCommand<&Application::setupScale>, this, 0);
    menu.add("&Help/&Getting Started...", 0, runCommand<&Application::gettingStarted>, this, 0);
    menu.add("&Help/&About...", 0, runCommand<&Application::about>, this, 0);

    // Follows getNext() from the output until it returns null. For a chain of Output, A, B the
    // list is filled in that order and the loop below adds B, A, Output. A stage's name becomes
    // part of a menu path, so a "/" in it would open a further submenu.
    std::vector<Process*> stages{&session.getOutput()};
    while (Process* next = stages.back()->getNext())
        stages.push_back(next);
    // Innermost stage first, the order in which the stages work on a frame.
    for (auto stage = stages.rbegin(); stage != stages.rend(); ++stage)
        menu.add(("&Setup/Processes/&" + (*stage)->getName() + "...").c_str(), 0, stageChosen,
                 *stage, 0);
    // After Processes, which keeps its place in the menu.
    menu.add("&Setup/&Measures...", 0, runCommand<&Application::setupMeasures>, this, 0);
    menu.add("&Setup/&Calibration...", 0, runCommand<&Application::setupCalibration>, this, 0);
    menu.add("&Setup/&Remove Point", FL_Delete, runCommand<&Application::removePoint>, this, 0);
    // Last, so that the entries above keep their places.
    menu.add("&Setup/Calibrate C&amera...", 0, runCommand<&Application::setupCamera>, this, 0);
}

void Application::newProject() {
    // A result of 0 gives the command up. With nothing unsaved askForSaving returns 2 without a
    // question, and the new project starts at once.
    if (askForSaving() == 0)
        return;
    session.startNew();
}

void Application::openProject() {
    // Asked once the file is chosen, so that a chooser closed without a choice asks nothing.
    const std::string fileName = choosers.chooseProjectFile("Open a project file");
    if (fileName.empty() || askForSaving() == 0)
        return;
    // An exception from loading skips the title, which then keeps the name it had.
    loadProject(fileName);
    setTitle(fileName);
}

void Application::saveCurrentProject() {
    // The video's path and frame must be in the project before it is written, as reopenVideo reads
    // them when the project is opened. Without an open video an empty path is noted, and none is
    // reopened.
    noteVideo();
    session.save(getFileName());
}

void Application::saveProjectAs() {
    const std::string fileName = choosers.chooseProjectFile("Save project file");
    if (fileName.empty())
        return;
    noteVideo();
    session.save(fileName);
    // Reached only if the save did not throw, so the window does not take the name of a file that
    // could not be written.
    setTitle(fileName);
}

void Application::showOriginalPicture(bool on) {
    session.getProject().setOriginalShown(on);
    // Without a picture there is nothing to redraw; the setting is kept in the project until a
    // frame is processed.
    if (step.getImage().hasData())
        processImage();
}

void Application::showRecords() {
    records.show();
}

void Application::quit() {
    // FLTK's Fl::run() returns once no window is shown, so another window left open would keep
    // that loop going.
    window->hide();
}

void Application::about() {
    // The toolkit's version is the library's the program runs with, the others' the headers'.
    const std::string libraries = Version::toolkit(Fl::api_version()) + ", " + Version::libraries();
    fl_message("%s V%s\nFollows a point through camera pictures, videos and still pictures and "
               "measures how far it moves.\nMade by the Odrel developers.\n\nBuilt with %s.",
               getProgramName(), Version::number().c_str(), libraries.c_str());
}

// The shortcuts named in this text are typed by hand; a key changed in buildMenus has to be
// changed here too.
void Application::gettingStarted() {
    // Broken into short lines: the toolkit sizes the box to its longest line.
    fl_message("%s",
               "1. Open a video (File/Open/Video, Ctrl+Shift+O), a picture (File/Open/Image,\n"
               "    Ctrl+I) or the camera (File/Open/Capture, Ctrl+O).\n"
               "2. Click the point to follow; Shift+click adds more points (P2, P3, ...).\n"
               "    Each is drawn green with its trail while it is followed, red where it was\n"
               "    lost; click again to pick anew. Delete removes the point nearest the\n"
               "    pointer; on a paused video a point can be dragged to its place.\n"
               "3. The points are recorded as they move: Setup/Processes/Recording sets how\n"
               "    often and how far, Setup/Scale the length unit, Setup/Measures... the\n"
               "    distances, strains and angles between points.\n"
               "4. File/Export Records... (Ctrl+E) writes the Records as CSV; File/Save\n"
               "    Project (Ctrl+S) keeps the set-up and the Records; View/Records... (Ctrl+R)\n"
               "    plots and lists them as they are recorded.\n\n"
               "Keys: a video opens paused; Space plays or pauses it, Right and Left step one\n"
               "frame, Home and End go to its ends, Ctrl+G goes to a frame, Ctrl+F plays as\n"
               "fast as possible, Ctrl+E exports the Records.\n"
               "Drag a rectangle to zoom; right-click to see the whole picture again.");
}
