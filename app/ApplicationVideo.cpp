#include "app/Application.h"

#include "imaging/FramePacer.h"
#include "imaging/VideoFileCapture.h"
#include "process/MessageLog.h"
#include "process/Recording.h"
#include "process/RecordsCsv.h"
#include "ui/ErrorReport.h"
#include "ui/MainWindow.h"

#include <FL/Fl.H>

#include <boost/serialization/string.hpp>

#include <chrono>
#include <filesystem>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

const char* const videoFilter = "*.avi|*.mp4|*.mov|*.mkv|*.mpg|*.webm";
const char* const recordsFilter = "*.csv";

void logMessage(const std::string& text) {
    MessageLog::instance().write("Message", text);
}

} // namespace

std::string Application::chooseVideoFile(const std::string& title) {
    return runChooser(videoChooser, videoFilter, title);
}

std::string Application::chooseRecordsFile(const std::string& title) {
    return runChooser(recordsChooser, recordsFilter, title);
}

void Application::openVideo() {
    const std::string fileName = chooseVideoFile("Open a video file");
    if (!fileName.empty())
        openVideoFile(fileName);
}

void Application::openVideoFile(const std::string& fileName) {
    // Opened first: a file that cannot be played leaves the source, the frame and the view as
    // they were.
    auto source = std::make_unique<VideoFileCapture>(fileName);
    auto schedule = std::make_unique<FramePacer>(source->getFramesPerSecond());
    closeCapture();
    // Emptying the view drops the zoom of the previous picture.
    Image().swap(window->getImage());
    video = std::move(source);
    pacer = std::move(schedule);
    framesPlayed = 0;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "Playing " << fileName << " at " << video->getFramesPerSecond() << " frames per second";
    logMessage(text.str());
    // The first frame is due now. It is taken by the idle callback like every other one, so
    // that an error with it ends playback as with any frame.
    pacer->start(FramePacer::Clock::now());
    Fl::add_idle(videoIdle, this);
}

void Application::stopPlayback() {
    Fl::remove_timeout(videoFrameDue, this);
    Fl::remove_idle(videoIdle, this);
    video.reset();
    pacer.reset();
}

// Between frames nothing runs: a timeout waits for the next frame's time, and only then is the
// frame taken, when the toolkit is idle, so that events waiting to be handled go first.
void Application::videoFrameDue(void* data) {
    Application* application = static_cast<Application*>(data);
    if (!application || !application->video)
        return;
    // The toolkit's timer may fire a little early; the frame is never shown before its time.
    const std::chrono::duration<double> early =
        application->pacer->timeUntilDue(FramePacer::Clock::now());
    if (early.count() > 0)
        Fl::add_timeout(early.count(), videoFrameDue, data);
    else
        Fl::add_idle(videoIdle, data);
}

void Application::videoIdle(void* data) {
    Application* application = static_cast<Application*>(data);
    Fl::remove_idle(videoIdle, data);
    if (!application || !application->video)
        return;
    // An error ends playback at the frame where it happened, which stays as the current frame:
    // it is reported once, not again with every following frame.
    if (!ErrorReport::guard([application] { application->takeVideoFrame(); }))
        application->stopPlayback();
}

void Application::takeVideoFrame() {
    Image frame = video->queryFrame();
    pacer->frameTaken(FramePacer::Clock::now());
    ++framesPlayed;
    image.swap(frame);
    processImage();
    if (video->hasFrame()) {
        const std::chrono::duration<double> wait = pacer->timeUntilDue(FramePacer::Clock::now());
        Fl::add_timeout(wait.count(), videoFrameDue, this);
        return;
    }
    // The last frame stays as the current frame, like an opened picture.
    stopPlayback();
    logMessage("End of the video after " + std::to_string(framesPlayed) + " frames");
}

void Application::openFile(const std::string& fileName) {
    std::error_code error;
    if (!std::filesystem::exists(fileName, error))
        throw std::runtime_error("Application::openFile - No such file \"" + fileName + "\"");
    if (VideoFileCapture::hasPictureExtension(fileName) &&
        !VideoFileCapture::isSequenceFile(fileName))
        openImageFile(fileName);
    else
        openVideoFile(fileName);
}

void Application::openAtStart(const std::string& fileName) {
    startFile = fileName;
    Fl::add_timeout(0.0, startFileDue, this);
}

void Application::startFileDue(void* data) {
    Application* application = static_cast<Application*>(data);
    ErrorReport::guard([application] { application->openFile(application->startFile); });
}

void Application::exportRecords() {
    const std::string chosen = chooseRecordsFile("Export records");
    if (chosen.empty())
        return;
    const std::string fileName = RecordsCsv::withExtension(chosen);
    if (askForOverwriting(fileName) != 1)
        return;
    const Recording& recording = project->getOutput().getRecording();
    RecordsCsv::save(fileName, recording.getFinishedSeries(), recording.getCurrentSeries());
}
