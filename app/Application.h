#pragma once

#include "app/Project.h"
#include "app/ToolkitLock.h"
#include "imaging/Image.h"
#include "ui/StageEditors.h"
#include "ui/ToolkitTimer.h"

#include <chrono>
#include <limits>
#include <memory>
#include <string>

class Capture;
class Fl_File_Chooser;
class FramePacer;
class MainWindow;
class RecordsWindow;
class ScaleDialog;
class SetupDialog;
class VideoFileCapture;

// The one application object: owns the current frame, the frame source, the main window and
// its dialogs, the chain of stages (Output -> Recording -> Tracking -> Preparation) and the
// scale. Every frame goes through processImage(). All of it runs on the toolkit's thread. The
// application hands out what the others need of it: the current frame to the Recording, the
// picked point from the view to the chain, and the processing of the current frame, that frame
// and the project's scale to the stage editors and the Records window.
class Application {
public:
    // A modal question with two or three buttons (button2 may be null); returns the index of the
    // chosen button, 0 when the box is closed.
    using Question = int (*)(const std::string& text, const char* button0, const char* button1,
                             const char* button2);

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
    Image& getImage() { return image; }
    // Runs the chain on the current frame and shows the result.
    void processImage();
    // Starts following the point picked on the current frame (Project::pick) and processes
    // the frame again.
    void setPoint(const Point2D& point);

    // The scale: m world length units correspond to n pixels, along a line at angle degrees.
    // It belongs to the project, and goes with it when a project is opened.
    const LengthScale& getScale() const { return project->scale; }
    double getM() const { return project->scale.m; }
    double getN() const { return project->scale.n; }
    double getAngle() const { return project->scale.angle; }
    void setScale(double m, double n, double angle);

    Output& getOutput() { return project->getOutput(); }
    MainWindow& getWindow() { return *window; }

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
    // picture of a numbered sequence, which plays the sequence). Each frame replaces the current
    // frame and goes through the chain, at the file's frame rate and never faster; none is left
    // out, so slow processing slows playback down. The chain works on a copy, as for a picture
    // and a camera frame, so that a point picked or a setting applied while the video plays is
    // processed on the frame as it came; the copy goes into a reused picture. The last frame
    // stays as the current frame. Opening an image, the camera
    // or another video ends playback. A file that cannot be played throws and leaves the source
    // as it was.
    //
    // Every frame of a video carries its time: the moment playback started (Record::now() when
    // the file is opened; for a picture sequence whose name holds a time stamp, that stamp)
    // plus the frame's media time. Records are stamped with it, so pausing, stepping, playing
    // slowly or as fast as possible never changes them.
    void openVideo();
    void openVideoFile(const std::string& fileName);
    // Whether frames are being played: a video is open, not paused and not at its end.
    bool isPlaying() const;
    // Whether a video or sequence is open (also paused or at its end: its frames can still be
    // reached by seeking).
    bool isVideoOpen() const { return video != nullptr; }

    // Playback controls (the Video menu). Pausing stops taking frames; the current frame stays.
    // Resuming plays on from the next frame, at the video's rate or as fast as possible; at the
    // end of the video it plays it again from its first frame, closing the series in progress
    // as a seek does. Each does nothing without an open video.
    bool isPaused() const { return video && paused; }
    void pausePlayback();
    void resumePlayback();
    void togglePause();
    // Takes the next frame through the chain, as playing would; pauses first when playing.
    // Does nothing at the end of the video.
    void stepFrame();
    // Frames are taken back to back without pacing, and the window is drawn at most
    // maximumRedrawsPerSecond times a second, so that the analysis is bound by decoding and
    // the frame path, not by the toolkit. Stays on for the next video.
    void setAsFastAsPossible(bool on);
    bool isAsFastAsPossible() const { return asFastAsPossible; }
    void toggleAsFastAsPossible();
    // Pauses, then shows frame index (from 0) exactly and runs it through the chain. A jump is
    // no motion to follow: the series in progress is closed and nothing is followed until the
    // user picks the point again. std::out_of_range when the video has no such frame;
    // nothing without an open video.
    void seekFrame(long index);
    // Asks for a frame number (from 1) and seeks to it.
    void goToFrame();
    // The number (from 0) of the frame shown last, -1 before the first; the number of frames
    // of the open video, 0 when not known or no video is open.
    long getFrameIndex() const;
    long getFrameCount() const;
    // "frame 123 / 250 · 4.920 s · paused": the number from 1, the media time, the state.
    std::string getPlaybackStatus() const;

    static constexpr double maximumRedrawsPerSecond = 30.0;
    // Frames of a video playing at its pace or of the camera are drawn at most this often, about
    // as often as a screen shows a picture; a still picture or a paused video at once.
    static constexpr double screenRedrawsPerSecond = 60.0;
    // Opens a file named on the command line: a picture as openImageFile does, anything else
    // (videos, a picture of a numbered sequence) as openVideoFile does. std::runtime_error
    // "Application::openFile - No such file \"<name>\"" when there is no such file.
    void openFile(const std::string& fileName);
    // Opens the file with openFile once the event loop runs, so after the main window is shown;
    // an error is reported and the program goes on.
    void openAtStart(const std::string& fileName);

    // The project file named in the window title, "Odrel.xml" when the title names none.
    std::string getFileName() const;
    // Titles the window "Odrel - fileName".
    void setTitle(const std::string& fileName);
    void loadProject(const std::string& fileName);
    // Returns true only when the project file was written.
    bool saveProject(const std::string& fileName);

    // Menus, choosers and prompts.
    void buildMenus();
    // Run the project or image file chooser; the empty string when nothing was chosen. A name
    // typed without extension gets the one of the selected pattern.
    std::string chooseProjectFile(const std::string& title);
    std::string chooseImageFile(const std::string& title);
    std::string chooseVideoFile(const std::string& title);
    std::string chooseRecordsFile(const std::string& title);
    // 1 to go ahead (no such file, or "Overwrite"), 0 for "Cancel".
    int askForOverwriting(const std::string& fileName);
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

protected:
    // Whether anything a project file holds has changed since the project was last saved,
    // loaded or made new: a Record (of a finished series or of the series in progress) or a
    // setting of the stages or the scale. What a save would store now is compared with what
    // the last save or load stored, byte for byte, so that every change is seen, whichever
    // dialog or call made it, and a change undone counts as none.
    virtual bool hasUnsavedData();

private:
    // Closes the series in progress when a new source replaces the open one: nothing is
    // followed until the point is picked on the new frames.
    void endSeriesForNewSource();
    // Shows the tracking stage's state of the frame processed last in the status line.
    void showTrackingStatus();
    static void cameraIdle(void* application);
    void takeCameraFrame();
    void closeCapture();
    static void videoFrameDue(void* application);
    static void videoIdle(void* application);
    static void startFileDue(void* application);
    static void redrawDue(void* application);
    static void recordsDue(void* application);
    // Gives the Records window the Records when they changed since it last took them.
    void refreshRecords();
    void takeVideoFrame();
    // Takes the next frame through the chain; false at the end of the video.
    bool showNextVideoFrame();
    // Playing as fast as possible, the frames between two redraws are never seen: they go
    // through the chain prepared only where the point is followed (Tracking's
    // setWholeFramePrepared), which finds the same points, and the view keeps the frame drawn
    // last. A frame that recorded pictures are made of is prepared whole.
    bool isSeenNow() const;
    void processUnseenFrame();
    // When the current frame went through the chain unseen, takes it through again to show it,
    // as a change of settings does: where playback stops, the view shows the current frame.
    void showUnseenFrame();
    void scheduleNextFrame();
    void stopPlayback();
    void endOfVideo();
    void playFromStart();
    // Redraws the window: frames of a playing video or of the camera at most
    // screenRedrawsPerSecond times a second, in fast playback at most maximumRedrawsPerSecond
    // times (the last frame is drawn when its time comes); anything else at once.
    void redrawWindow();
    // How long the redraw limit keeps the window from being drawn again; 0 or less: it may be
    // drawn now.
    double secondsUntilRedraw() const;
    void showPlaybackStatus();
    void logPlaybackStatus();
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
    // The chain of stages and the scale; replaced as a whole when a project is opened.
    std::unique_ptr<Project> project;
    // After the project: the editors refer to its stages.
    StageEditors editors;
    // The current frame as it came from its source, and the picture the chain works on (the
    // view's previous one, reused).
    Image image;
    Image work;
    std::unique_ptr<Capture> capture;
    std::unique_ptr<MainWindow> window;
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
    // While a video plays: the video and the schedule of its frames.
    std::unique_ptr<VideoFileCapture> video;
    std::unique_ptr<FramePacer> pacer;
    unsigned long framesPlayed = 0;
    bool paused = false;
    bool atEnd = false;
    bool asFastAsPossible = false;
    bool redrawPending = false;
    Timer* timer = &ToolkitTimer::shared();
    // When the window was drawn last, on the timer's clock; long ago before the first time.
    double lastRedraw = -std::numeric_limits<double>::infinity();
    // The current frame went through the chain unseen (processUnseenFrame).
    bool unseenFrame = false;
    // Wall time spent playing (not paused) and the moment the current stretch began.
    std::chrono::steady_clock::duration playingTime{};
    std::chrono::steady_clock::time_point playingSince;
    std::string startFile;
    // The project as a save would store it now, in the binary form.
    std::string storedForm();
    // That form when the project was last saved, loaded or made new (hasUnsavedData).
    std::string savedForm;
};
