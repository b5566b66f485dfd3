#pragma once

#include "app/Camera.h"
#include "app/FileChoosers.h"
#include "app/Playback.h"
#include "app/PlaybackDisplay.h"
#include "app/ProjectSession.h"
#include "app/RecordsFeed.h"
#include "app/Stream.h"
#include "app/ToolkitLock.h"
#include "imaging/Image.h"
#include "process/FrameStep.h"
#include "process/records/Measure.h"
#include "ui/ToolkitTimer.h"
#include "ui/editors/StageEditors.h"

#include <memory>
#include <string>

class CalibrationDialog;
class CameraCalibrationDialog;
class MainWindow;
class MeasuresDialog;
class ScaleDialog;
class SetupDialog;

// The window application: the main window's wiring around the parts it owns. The project session
// holds the project, its file and its questions; the frame step takes the current frame through
// the chain; the playback plays videos, the camera takes its frames, the choosers ask for files
// and the Records feed keeps the Records window. The application builds the menus, whose
// commands it runs, and the Setup dialogs, and connects the parts: every frame goes through
// processImage(), which runs the step and shows its result in the view; the picked point goes
// from the view to the chain; the stage editors and the Records window get the processing of the
// current frame, that frame and the project's scale. All of it runs on the toolkit's thread.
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
    // prompt. Returns the event loop's result. Once the window shows, the journal of the
    // default project is offered back (ProjectSession::offerRecovery), unless another project
    // was opened first.
    int run();

    // The current frame, as it came from the source.
    Image& getImage() { return step.getImage(); }
    // Runs the chain on the current frame and shows the result.
    void processImage();
    // View/Original Picture: the view shows the frame as it came under the drawing, or the
    // prepared frame (Output::setOriginalShown), stored with the project; shows the frame again.
    void showOriginalPicture(bool on);
    // Starts following the point picked on the current frame (Project::pick) and processes
    // the frame again.
    void setPoint(const Point2D& point);
    // Follows the point too (Output::addPoint) and processes the frame again; the status line
    // says which number it got.
    void addPoint(const Point2D& point);
    // Stops following the point nearest to where the pointer was last over the picture, or the
    // highest-numbered point when the pointer has not been over it, and processes the frame
    // again (Setup/Remove Point, the Delete key). Nothing but a word in the status line when no
    // point is followed.
    void removePoint();
    // Picks the point with that number again at point (Output::movePoint, which also corrects
    // the frame's Record) and processes the frame again.
    void movePoint(unsigned number, const Point2D& point);
    // The number of the point nearest to point within reach picture pixels, lost ones (where
    // they were last seen) included; 0 when there is none or points cannot be dragged now:
    // they can on a still picture and on a paused video (or one at its end), not while a video
    // plays or the camera is open.
    unsigned grabPoint(const Point2D& point, double reach);

    MainWindow& getWindow() { return *window; }
    // The project, its file and its questions; the chain and the scale are its project's.
    ProjectSession& getSession() { return session; }
    // The video or sequence played into the current frame (Playback::open opens a file paused on
    // its first frame, also a picture of a numbered sequence). Opening an image, the camera or
    // another video ends playback; a file that cannot be played throws and leaves the source as it
    // was.
    Playback& getPlayback() { return playback; }
    // The camera; opening it ends playback and the series in progress.
    Camera& getCamera() { return camera; }
    // The network stream of File/Open/Stream; a live source as the camera is.
    Stream& getStream() { return stream; }
    // The project, picture, video and CSV file choosers of the menu commands.
    FileChoosers& getChoosers() { return choosers; }
    // The Records window of View/Records... and its upkeep.
    RecordsFeed& getRecords() { return records; }
    // The editors of the chain's stages; they go with the chain when a project is opened.
    StageEditors& getEditors() { return editors; }

    // Opens a file named on the command line (or by the desktop): a project (".xml", ".txt" or
    // ".bin") as File/Open/Project does with the chosen file, asking first when anything is
    // unsaved; a picture without asking, as File/Open/Image does; anything else (videos, a
    // picture of a numbered sequence) with Playback::open. std::runtime_error
    // "Application::openFile - No such file \"<name>\"" when there is no such file.
    void openFile(const std::string& fileName);
    // Whether the name ends in a project file's extension.
    static bool hasProjectExtension(const std::string& fileName);
    // Opens the file with openFile once the event loop runs, so after the main window is shown;
    // an error is reported and the program goes on.
    void openAtStart(const std::string& fileName);

    // The project file named in the window title, "Odrel.xml" when the title names none.
    std::string getFileName() const;
    // Titles the window "Odrel - fileName", the session's file name.
    void setTitle(const std::string& fileName);
    // Opens the project file in place of the current project (ProjectSession::load), takes
    // the current frame through its chain and offers its journal back (offerRecovery).
    void loadProject(const std::string& fileName);
    // Opens the default project file at start: one that cannot be opened is reported (the alert
    // and a "Message"), set aside (ProjectFile::setAside), and the program starts with the
    // default project.
    void loadDefaultProject();
    // 0 "Cancel" (also when saving was chosen but the file was not written), 1 saved,
    // 2 "Don't Save" or nothing to save (hasUnsavedData). A save that fails throws.
    int askForSaving();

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

    void buildMenus();
    // loadProject without the offer of the journal; false when there is no such file.
    bool replaceProject(const std::string& fileName);
    // ProjectSession::offerRecovery for the project file; a damaged journal is reported (a
    // "Message" and the alert) and left as it is.
    void offerRecovery(const std::string& fileName);
    // Menu commands. New Project, Open Project and quitting ask first (askForSaving) and do
    // nothing on Cancel; opening a picture, a video or the camera keeps every Record and asks
    // nothing. New Project forgets the Records and keeps the settings: what is left is the new
    // project's start, with nothing unsaved.
    void newProject();
    void openProject();
    void saveCurrentProject();
    void saveProjectAs();
    void quit();
    // openImage asks for a picture and stops the camera once the file is read; openCapture
    // (re)opens the first camera; openVideo asks for a video file and opens it,
    // paused on its first frame.
    void openImage();
    void openCapture();
    void openVideo();
    // Asks for a stream's address (the last one offered again) and opens it (StreamCapture). An
    // address of another kind is refused with an error; a stream that cannot be opened, and one
    // that ends or stalls, is told as a "Message" and in the status line, every Record kept.
    void openStream();
    // Writes the finished series and the one in progress to a chosen CSV file (RecordsCsv);
    // ".csv" is appended to a name without it, and an existing file is overwritten only when
    // the user agrees.
    void exportRecords();
    // Asks for a frame number (from 1) and seeks to it.
    void goToFrame();
    // Takes back the last correction or re-track of the open video's track (Recording::undo)
    // and shows the frame's Records as they are then.
    void undoTrackChange();
    // Shows the Records window (RecordsFeed::show).
    void showRecords();
    // The Setup dialogs, created on first use. The scale dialog is loaded with the current scale
    // every time; the general one keeps its own state.
    void setupGeneral();
    void setupScale();
    // Setup/Measures...: edits the project's analysis with the numbers of the points followed
    // now; OK shows the frame again with the measures (the change counts as unsaved data).
    void setupMeasures();
    // Setup/Calibrate Camera...: shows the project's lens; Use puts the one calibrated or loaded
    // in the project's calibration (a perspective it holds is seen again through the new lens;
    // the change counts as unsaved data) and shows the frame again.
    void setupCamera();
    // Setup/Calibration...: edits the project's world frame, perspective and, with the stick,
    // its scale (the lens stays as it is). Loaded from the project every time it is shown; while
    // it picks, clicks in the picture go to it instead of picking or dragging a point, and what
    // it picked is drawn over the picture.
    void setupCalibration();
    bool isCalibrationPicking() const;
    // A left click in the picture: to the calibration dialog while it picks, else setPoint or,
    // with Shift held, addPoint.
    void clicked(const Point2D& point, bool adding);
    // A picture position as the status line gives it: in the world's unit with a calibration
    // that measures in the world, in pixels otherwise.
    std::string positionText(const Point2D& point);
    // The program's name and version first, then what it does and the versions of the toolkit,
    // the imaging library and Boost it was built with.
    void about();
    // A short text for a newcomer: open, click, record, export, and the keys.
    void gettingStarted();

    // Reads the picture; one that cannot be read throws and leaves the source, the frame and the
    // view as they were.
    void openImageFile(const std::string& fileName);
    // Opens the video with Playback::open and keeps its path, which a save stores with the
    // frame shown (noteVideo).
    void openVideoFile(const std::string& fileName);
    // Puts the open video and the frame shown into the project, or no video when none is open.
    void noteVideo();
    // Opens the project's video paused at its frame. A video that is not there, or cannot be
    // played, is told as a "Message" and in the status line, and the project stays open without it.
    void reopenVideo();
    // Asks the question box set with setQuestion.
    static int askQuestion(const std::string& text, const char* button0, const char* button1,
                           const char* button2);
    // Closes the series in progress when a new source replaces the open one: nothing is
    // followed until the point is picked on the new frames.
    void endSeriesForNewSource();
    // Shows the tracking stage's state of the frame processed last in the status line.
    void showTrackingStatus();
    // Shows the value of the measure selected in the Measures window (the first one when none
    // is selected) in the status line; nothing without measures.
    void showMeasureStatus();
    // Has the Output draw the analysis of the project now in the session.
    void connectAnalysis();
    // The status line's note of what a change of the points did, and the same as a "Message".
    void reportEdit(const std::string& text);
    // Ends playback and closes the camera.
    void closeSources();
    // What the camera has the window do: end what showed before it, and process its frames.
    void cameraOpening();
    void takeCameraFrame(Image& frame);
    // What the stream has the window do besides what the camera has it do: tell its end.
    void streamEnded(const std::string& why);
    static void startFileDue(void* application);
    static void recoveryDue(void* application);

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
    std::unique_ptr<MainWindow> window;
    // After the window, which it tells what to show.
    Playback playback;
    Camera camera;
    Stream stream;
    std::string streamUrl;
    std::unique_ptr<SetupDialog> generalDialog;
    std::unique_ptr<ScaleDialog> scaleDialog;
    std::unique_ptr<CalibrationDialog> calibrationDialog;
    // Made for the analysis of the project at hand; it goes with the project.
    std::unique_ptr<MeasuresDialog> measuresDialog;
    std::unique_ptr<CameraCalibrationDialog> cameraDialog;
    // The measure the status line names and its name, kept while it stays the same so that a
    // frame costs no new text.
    Measure statusMeasure;
    std::string statusName;
    RecordsFeed records;
    FileChoosers choosers;
    std::string startFile;
    // The video opened last (absolute), which the project stores while it is open.
    std::string videoFile;
    // The project file read at start (loadDefaultProject).
    std::string defaultProject;
};
