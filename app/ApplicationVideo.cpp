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

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

const char* const videoFilter = "*.avi|*.mp4|*.mov|*.mkv|*.mpg|*.webm";
const char* const recordsFilter = "*.csv";

// The extensions of File/Open/Image's patterns.
constexpr std::array<const char*, 13> pictureExtensions{
    "jpg", "png", "tif", "bmp", "dib", "jpe", "jpeg", "tiff", "pbm", "pgm", "ppm", "sr", "ras"};

bool isPictureName(const std::string& fileName) {
    std::string extension = std::filesystem::path(fileName).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return !extension.empty() && std::find(pictureExtensions.begin(), pictureExtensions.end(),
                                           extension.substr(1)) != pictureExtensions.end();
}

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
    video = source.get();
    capture = std::move(source);
    pacer = std::move(schedule);
    framesPlayed = 0;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "Playing " << fileName << " at " << video->getFramesPerSecond() << " frames per second";
    logMessage(text.str());
    pacer->start(FramePacer::Clock::now());
    takeVideoFrame();
}

void Application::stopPlayback() {
    Fl::remove_timeout(videoFrameDue, this);
    Fl::remove_idle(videoIdle, this);
    video = nullptr;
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
    // An error stops playback where it is, as it stops the camera: no further frame is taken.
    ErrorReport::guard([application] { application->takeVideoFrame(); });
}

void Application::takeVideoFrame() {
    Image frame = capture->queryFrame();
    pacer->frameTaken(FramePacer::Clock::now());
    ++framesPlayed;
    if (!video->hasFrame()) {
        // The last frame. The video is closed before the frame is processed: the frame then
        // stays as it came, like an opened picture, and is processed again on a copy after
        // every change of settings.
        const unsigned long played = framesPlayed;
        closeCapture();
        image.swap(frame);
        processImage();
        logMessage("End of the video after " + std::to_string(played) + " frames");
        return;
    }
    image.swap(frame);
    processImage();
    const std::chrono::duration<double> wait = pacer->timeUntilDue(FramePacer::Clock::now());
    Fl::add_timeout(wait.count(), videoFrameDue, this);
}

void Application::openFile(const std::string& fileName) {
    std::error_code error;
    if (!std::filesystem::exists(fileName, error))
        throw std::runtime_error("Application::openFile - No such file \"" + fileName + "\"");
    if (isPictureName(fileName) && !VideoFileCapture::isSequenceFile(fileName))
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
