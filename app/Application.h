#pragma once

#include "app/Playback.h"
#include "app/PlaybackDisplay.h"
#include "app/ProjectSession.h"
#include "app/ToolkitLock.h"
#include "imaging/Image.h"
#include "process/FrameStep.h"
#include "ui/ToolkitTimer.h"
#include "ui/editors/StageEditors.h"

#include <memory>
#include <string>

class Capture;
class Fl_File_Chooser;
class MainWindow;
class RecordsWindow;
class ScaleDialog;
class SetupDialog;

// The window application: the main window's wiring (menus, dialogs, choosers, the camera, the
// Records window) around the parts it owns: the project session (the project, its file and its
// questions), the frame step (the current frame through the chain) and the playback of videos.
// Every frame goes through processImage(), which runs the step and shows its result in the
// view. All of it runs on the toolkit's thread. The application hands out what the others need
// of it: the picked point from the view to the chain, and the processing of the current frame,
// that frame and the project's scale to the stage editors and the Records window.
class Application : private PlaybackDisplay {
public:
    // A modal question with two or three buttons (button2 may be null); returns the index of the
    // chosen button, 0 when the box is closed.
    using Question = ProjectSession::Question;

    // Builds the chain, the main window and the menus, and reads the default project.
    Application(int argc, char** argv);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application constructed last and still alive; std::logic_error when there is none.
    static Application& instance();
    static const char* getProgramName() { return "Odrel"; }
    // Replaces the toolkit's question box (tests); null restores it.
    static void setQuestion(Question question);

    // The timer of the redraw limit and of the Records window's looks; the toolkit's until another
    // is set (tests). Redraws and looks pending on the timer before are dropped.
    void setTimer(Timer& newTimer);

    // Shows the main window and runs the event loop until the window is closed (File/Quit or
    // the window manager; Escape does not close it) and the user does not cancel the save
    // prompt. Returns the event loop's result.
    int run();

    // The current frame, as it came from the source.
    Image& getImage() { return step.getImage(); }
    // Runs the chain on the current frame and shows the result.
    void processImage();
    // Starts following the point picked on the current frame (Project::pick) and processes
    // the frame again.
    void setPoint(const Point2D& point);

    MainWindow& getWindow() { return *window; }
    // The project, its file and its questions; the chain and the scale are its project's.
    ProjectSession& getSession() { return session; }
    // The video or sequence played into the current frame.
    Playback& getPlayback() { return playback; }

    // Frame sources. openImage asks for a file and stops the camera once the file is read;
    // openCapture (re)opens the first camera and takes its frames whenever the toolkit is idle.
    void openImage();
    void openCapture();
    // Closes the open source and takes the frames of the given one whenever the toolkit is idle.
    void openCapture(std::unique_ptr<Capture> source);
    bool isCaptureOpen() const { return capture != nullptr; }
    // Opens the picture without asking, as openImage does with the chosen file.
    void openImageFile(const std::string& fileName);
    // openVideo asks for a video file and plays it; openVideoFile plays the given one (also a
    // picture of a numbered sequence, which plays the sequence) with Playback::open. Opening an
    // image, the camera or another video ends playback. A file that cannot be played throws
    // and leaves the source as it was.
    void openVideo();
    void openVideoFile(const std::string& fileName);
    // Opens a file named on the command line: a picture as openImageFile does, anything else
    // (videos, a picture of a numbered sequence) as openVideoFile does. std::runtime_error
    // "Application::openFile - No such file \"<name>\"" when there is no such file.
    void openFile(const std::string& fileName);
    // Opens the file with openFile once the event loop runs, so after the main window is shown;
    // an error is reported and the program goes on.
    void openAtStart(const std::string& fileName);

    // The project file named in the window title, "Odrel.xml" when the title names none.
    std::string getFileName() const;
    // Titles the window "Odrel - fileName", the session's file name.
    void setTitle(const std::string& fileName);
    // Opens the project file in place of the current project (ProjectSession::load) and takes
    // the current frame through its chain.
    void loadProject(const std::string& fileName);

    // Menus, choosers and prompts.
    void buildMenus();
    // Run the project or image file chooser; the empty string when nothing was chosen. A name
    // typed without extension gets the one of the selected pattern.
    std::string chooseProjectFile(const std::string& title);
    std::string chooseImageFile(const std::string& title);
    std::string chooseVideoFile(const std::string& title);
    std::string chooseRecordsFile(const std::string& title);
    // 0 "Cancel" (also when saving was chosen but the file was not written), 1 saved,
    // 2 "Don't Save" or nothing to save (hasUnsavedData). A save that fails throws.
    int askForSaving();

    // Menu commands. New Project, Open Project and quitting ask first (askForSaving) and do
    // nothing on Cancel; opening a picture, a video or the camera keeps every Record and asks
    // nothing. New Project forgets the Records and keeps the settings: what is left is the new
    // project's start, with nothing unsaved.
    void newProject();
    void openProject();
    void saveCurrentProject();
    void saveProjectAs();
    void quit();
    // The program's name and version first, then what it does and the versions of the toolkit,
    // the imaging library and Boost it was built with.
    void about();
    // A short text for a newcomer: open, click, record, export, and the keys.
    void gettingStarted();
    // Shows the Records window (created on first use) with the Records as they stand; while it
    // is shown it takes new Records at most recordsPerSecond times a second, between frames.
    void showRecords();
    static constexpr double recordsPerSecond = 10;
    // The Records window; null until the first showRecords().
    RecordsWindow* getRecordsWindow() const { return recordsWindow.get(); }
    // The Setup dialogs, created on first use. The scale dialog is loaded with the current scale
    // every time; the general one keeps its own state.
    void setupGeneral();
    void setupScale();
    // Shows the set-up of a stage of the chain (Setup/Processes), its editor made on first use.
    void setupStage(Process& stage);
    // The editors of the chain's stages; they go with the chain when a project is opened.
    StageEditors& getEditors() { return editors; }
    // Writes the finished series and the one in progress to a chosen CSV file (RecordsCsv);
    // ".csv" is appended to a name without it, and an existing file is overwritten only when
    // the user agrees.
    void exportRecords();
    // Asks for a frame number (from 1) and seeks to it.
    void goToFrame();

protected:
    // Whether anything a project file holds has changed since the project was last saved,
    // loaded or made new (ProjectSession::hasUnsavedData).
    virtual bool hasUnsavedData();

private:
    // What playback has the window do.
    void sourceReplaced() override;
    void processFrame(bool shown) override;
    void showPlayback(const std::string& status, long index, long count) override;
    void redraw() override;
    bool guard(const std::function<void()>& work) override;

    // Asks the question box set with setQuestion.
    static int askQuestion(const std::string& text, const char* button0, const char* button1,
                           const char* button2);
    // Closes the series in progress when a new source replaces the open one: nothing is
    // followed until the point is picked on the new frames.
    void endSeriesForNewSource();
    // Shows the tracking stage's state of the frame processed last in the status line.
    void showTrackingStatus();
    static void cameraIdle(void* application);
    void takeCameraFrame();
    void closeCapture();
    static void startFileDue(void* application);
    static void recordsDue(void* application);
    // Gives the Records window the Records when they changed since it last took them.
    void refreshRecords();
    // A file chooser, created on first use, and the title it shows: the toolkit's chooser keeps
    // only a pointer to its title.
    struct Chooser {
        std::unique_ptr<Fl_File_Chooser> dialog;
        std::string title;
    };
    std::string runChooser(Chooser& chooser, const char* filter, const std::string& title);

    int argc;
    char** argv;
    ToolkitLock lock;
    // The project; its chain is replaced as a whole when a project is opened.
    ProjectSession session;
    // The current frame and the picture the chain works on; after the session, whose chain it
    // runs.
    FrameStep step;
    // After the frame step: the editors refer to its frame and the project's stages.
    StageEditors editors;
    std::unique_ptr<Capture> capture;
    std::unique_ptr<MainWindow> window;
    // After the window, which it tells what to show.
    Playback playback;
    std::unique_ptr<SetupDialog> generalDialog;
    std::unique_ptr<ScaleDialog> scaleDialog;
    std::unique_ptr<RecordsWindow> recordsWindow;
    // What the Records window shows: the recording, its finished series, the current one's
    // Records and the scale's length units per pixel, to tell when they changed.
    const void* recordsShownOf = nullptr;
    std::size_t finishedShown = 0;
    std::size_t currentShown = 0;
    double scaleShown = 0;
    Chooser projectChooser;
    Chooser imageChooser;
    Chooser videoChooser;
    Chooser recordsChooser;
    Timer* timer = &ToolkitTimer::shared();
    std::string startFile;
};
