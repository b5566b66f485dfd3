#include "app/Application.h"

#include "app/ProjectFile.h"
#include "process/MessageLog.h"
#include "ui/ErrorReport.h"
#include "ui/MainWindow.h"
#include "ui/dialogs/CalibrationDialog.h"
#include "ui/dialogs/MeasuresDialog.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

void Application::loadProject(const std::string& fileName) {
    if (replaceProject(fileName))
        offerRecovery(fileName);
}

void Application::offerRecovery(const std::string& fileName) {
    try {
        session.offerRecovery(fileName);
    } catch (const std::exception& error) {
        // A damaged journal stays as it is for the user to look at; the project goes on.
        MessageLog::instance().write("Message", "Application - the journal of \"" + fileName +
                                                    "\" could not be read (" + error.what() +
                                                    "); it was left as it is");
        ErrorReport::show(error.what());
    }
}

bool Application::replaceProject(const std::string& fileName) {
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
        return false;
    step.setChain(session.getOutput(), session.getProject().getTracking());
    connectAnalysis();
    // The Measures window edits the replaced project's analysis.
    measuresDialog.reset();
    // An open calibration dialog edits the opened project's calibration from now on.
    if (calibrationDialog && calibrationDialog->shown())
        setupCalibration();
    // The menu entries carry the stages: they must name the stages that now process frames
    // before the replaced ones, and their editors with their dialogs, are freed.
    buildMenus();
    editors.clear();
    replaced.reset();
    if (step.getImage().hasData())
        processImage();
    reopenVideo();
    return true;
}

void Application::openVideoFile(const std::string& fileName) {
    playback.open(fileName);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(fileName, error);
    videoFile = error ? fileName : absolute.lexically_normal().string();
}

void Application::noteVideo() {
    if (playback.isVideoOpen())
        session.getProject().setVideo(videoFile, std::max(0L, playback.getFrameIndex()));
    else
        session.getProject().setVideo("", 0);
}

void Application::reopenVideo() {
    const std::string video = session.getProject().getVideo();
    if (video.empty())
        return;
    std::string failure;
    std::error_code error;
    if (!std::filesystem::is_regular_file(video, error)) {
        failure = "Application - The video \"" + video +
                  "\" cannot be found; the project is open without it";
    } else {
        try {
            openVideoFile(video);
            // Frame 0 is where the video opens; a frame the video does not have is not sought.
            const long frame = session.getProject().getVideoFrame();
            if (frame > 0 && frame < playback.getFrameCount())
                playback.seekFrame(frame);
            return;
        } catch (const std::exception& problem) {
            failure = "Application - The video \"" + video + "\" cannot be played (" +
                      problem.what() + "); the project is open without it";
        }
    }
    MessageLog::instance().write("Message", failure);
    window->setPlaybackStatus(failure);
}

void Application::recoveryDue(void* data) {
    Application* application = static_cast<Application*>(data);
    if (application->getFileName() == application->defaultProject)
        application->offerRecovery(application->defaultProject);
}

void Application::loadDefaultProject() {
    const std::string fileName = getFileName();
    defaultProject = fileName;
    std::string failure;
    try {
        // Its journal is offered once the program runs (run), whether there is a file or not.
        replaceProject(fileName);
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // The damaged file goes out of the way, kept for the user to look at, so that the next start
    // does not meet it again and a save does not overwrite it.
    std::string fate;
    try {
        const std::string stamp =
            boost::posix_time::to_iso_string(boost::posix_time::second_clock::local_time());
        fate = "set aside as \"" + ProjectFile::setAside(fileName, stamp) + "\"";
    } catch (const std::runtime_error& error) {
        fate = std::string("left in place: ") + error.what();
    }
    MessageLog::instance().write("Message", "Application - the project \"" + fileName +
                                                "\" could not be opened (" + failure + "); " +
                                                fate + "; a new project was started");
    ErrorReport::show(failure);
}
