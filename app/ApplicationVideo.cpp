#include "app/Application.h"

#include "imaging/FramePacer.h"
#include "imaging/VideoFileCapture.h"
#include "process/MessageLog.h"
#include "process/Output.h"
#include "process/Record.h"
#include "process/Recording.h"
#include "process/RecordsCsv.h"
#include "process/Tracking.h"
#include "ui/ErrorReport.h"
#include "ui/MainWindow.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include <boost/serialization/string.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    endSeriesForNewSource();
    // Emptying the view drops the zoom of the previous picture.
    Image().swap(window->getImage());
    video = std::move(source);
    pacer = std::move(schedule);
    if (!video->hasStartTimeOfItsOwn())
        video->setStartTime(Record::now());
    framesPlayed = 0;
    paused = false;
    atEnd = false;
    playingTime = {};
    playingSince = FramePacer::Clock::now();
    window->setPosition(0, video->getFrameCount());
    window->setSeekHandler([this](long frame) { seekFrame(frame); });
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "Playing " << fileName << " at " << video->getFramesPerSecond() << " frames per second";
    logMessage(text.str());
    if (video->isDepthConverted()) {
        double lowest = 0.0;
        double highest = 0.0;
        video->getDepthRange(lowest, highest);
        std::ostringstream converted;
        converted.imbue(std::locale::classic());
        converted << "VideoFileCapture - frames converted to 8 bits: values " << lowest << " to "
                  << highest << " became 0 to 255";
        logMessage(converted.str());
    }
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
    paused = false;
    atEnd = false;
    if (window) {
        window->setPosition(0, 0);
        window->setPlaybackStatus("");
    }
}

bool Application::isPlaying() const {
    return video && !paused && !atEnd;
}

long Application::getFrameIndex() const {
    return video ? video->getFrameIndex() : -1;
}

long Application::getFrameCount() const {
    return video ? video->getFrameCount() : 0;
}

// Between frames nothing runs: a timeout waits for the next frame's time, and only then is the
// frame taken, when the toolkit is idle, so that events waiting to be handled go first.
void Application::videoFrameDue(void* data) {
    Application* application = static_cast<Application*>(data);
    if (!application || !application->isPlaying())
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
    if (!application || !application->isPlaying())
        return;
    // An error ends playback at the frame where it happened, which stays as the current frame:
    // it is reported once, not again with every following frame.
    if (!ErrorReport::guard([application] { application->takeVideoFrame(); }))
        application->stopPlayback();
}

void Application::takeVideoFrame() {
    // The frame counts as taken when it is asked for, not when it has been processed: the
    // next one is due a period after this one was, so a frame that took longer than a period
    // leaves the next one due at once instead of waiting another period for it.
    const FramePacer::Clock::time_point taken = FramePacer::Clock::now();
    if (!showNextVideoFrame()) {
        endOfVideo();
        return;
    }
    pacer->frameTaken(taken);
    if (video->hasFrame())
        scheduleNextFrame();
    else
        endOfVideo();
}

bool Application::showNextVideoFrame() {
    Image frame = video->queryFrame();
    if (!frame.hasData())
        return false;
    ++framesPlayed;
    image.swap(frame);
    // The frame before goes back to the reader, which decodes a later one into its pixels.
    video->recycle(frame);
    if (isSeenNow())
        processImage();
    else
        processUnseenFrame();
    if (!asFastAsPossible || !isPlaying())
        showPlaybackStatus();
    return true;
}

bool Application::isSeenNow() const {
    if (!asFastAsPossible || !isPlaying() ||
        project->getOutput().getRecording().isImageRecordingEnabled())
        return true;
    // The frame that comes when the redraw interval has passed is drawn at once.
    return !redrawPending && secondsUntilRedraw() <= 0;
}

void Application::processUnseenFrame() {
    // The chain works on a copy, as for a frame that is shown, so that the frame stays as it
    // came for a click or a change of settings; of its pixels, only those the chain reads.
    Tracking& tracking = project->getTracking();
    {
        const Tracking::UnseenFrames unseen(tracking);
        work.copyFrom(image, tracking.partRead(image));
        project->getOutput().process(work);
    }
    unseenFrame = true;
    showTrackingStatus();
}

void Application::showUnseenFrame() {
    if (unseenFrame && image.hasData())
        processImage();
}

void Application::scheduleNextFrame() {
    if (asFastAsPossible) {
        // Back to back; the toolkit handles waiting events before it calls the idle callback.
        Fl::add_idle(videoIdle, this);
        return;
    }
    const std::chrono::duration<double> wait = pacer->timeUntilDue(FramePacer::Clock::now());
    Fl::add_timeout(wait.count(), videoFrameDue, this);
}

void Application::endOfVideo() {
    // The last frame stays as the current frame, like an opened picture; the video stays open,
    // so that its frames can be reached again by seeking.
    const bool wasPlaying = isPlaying();
    atEnd = true;
    Fl::remove_timeout(videoFrameDue, this);
    Fl::remove_idle(videoIdle, this);
    if (wasPlaying)
        playingTime += FramePacer::Clock::now() - playingSince;
    showUnseenFrame();
    // The last frame is drawn now, not when the redraw limit would allow.
    if (redrawPending) {
        timer->remove(redrawDue, this);
        redrawPending = false;
        window->redraw();
    }
    showPlaybackStatus();
    logMessage("End of the video after " + std::to_string(framesPlayed) + " frames");
    const double seconds = std::chrono::duration<double>(playingTime).count();
    if (seconds > 0) {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text.setf(std::ios::fixed);
        text.precision(3);
        const double rate = framesPlayed / seconds;
        text << "Played " << framesPlayed << " frames in " << seconds << " s: ";
        text.precision(1);
        text << rate << " frames per second, " << rate / video->getFramesPerSecond()
             << " times the video's rate";
        logMessage(text.str());
    }
    logPlaybackStatus();
}

void Application::pausePlayback() {
    if (!isPlaying())
        return;
    paused = true;
    playingTime += FramePacer::Clock::now() - playingSince;
    Fl::remove_timeout(videoFrameDue, this);
    Fl::remove_idle(videoIdle, this);
    showUnseenFrame();
    showPlaybackStatus();
    window->redraw();
    logPlaybackStatus();
}

void Application::resumePlayback() {
    if (video && atEnd && video->canSeek()) {
        playFromStart();
        return;
    }
    if (!video || !paused)
        return;
    paused = false;
    showPlaybackStatus();
    logPlaybackStatus();
    if (atEnd)
        return;
    playingSince = FramePacer::Clock::now();
    // The next frame is due now; the pace is kept from there.
    pacer->start(playingSince);
    Fl::add_idle(videoIdle, this);
}

void Application::playFromStart() {
    // Playing again is a jump back to the first frame: the series in progress is closed, as
    // with any seek, and the run is counted anew for the message at its end.
    video->seek(0);
    project->getOutput().endSeries();
    atEnd = false;
    paused = false;
    framesPlayed = 0;
    playingTime = {};
    playingSince = FramePacer::Clock::now();
    pacer->start(playingSince);
    showPlaybackStatus();
    logPlaybackStatus();
    Fl::add_idle(videoIdle, this);
}

void Application::togglePause() {
    if (isPaused() || (video && atEnd))
        resumePlayback();
    else
        pausePlayback();
}

void Application::stepFrame() {
    if (!video)
        return;
    if (!paused)
        pausePlayback();
    // A stepped frame that fails stays the current frame; the video stays paused.
    if (!atEnd && !showNextVideoFrame())
        atEnd = true;
    if (!atEnd && !video->hasFrame())
        atEnd = true;
    window->setPosition(video->getFrameIndex(), video->getFrameCount());
    showPlaybackStatus();
    logPlaybackStatus();
}

void Application::setAsFastAsPossible(bool on) {
    asFastAsPossible = on;
    if (!isPlaying()) {
        showPlaybackStatus();
        return;
    }
    // Whatever the frame waits for now is replaced by the new pace, from now.
    Fl::remove_timeout(videoFrameDue, this);
    Fl::remove_idle(videoIdle, this);
    pacer->start(FramePacer::Clock::now());
    Fl::add_idle(videoIdle, this);
    showPlaybackStatus();
    logPlaybackStatus();
}

void Application::toggleAsFastAsPossible() {
    setAsFastAsPossible(!asFastAsPossible);
}

void Application::seekFrame(long index) {
    if (!video)
        return;
    pausePlayback();
    paused = true;
    video->seek(index);
    atEnd = false;
    // A jump is no motion: the point is picked again on the new frame.
    project->getOutput().endSeries();
    if (!showNextVideoFrame() || !video->hasFrame())
        atEnd = true;
    window->setPosition(video->getFrameIndex(), video->getFrameCount());
    showPlaybackStatus();
    logPlaybackStatus();
}

void Application::goToFrame() {
    if (!video || video->getFrameCount() <= 0)
        return;
    const std::string prompt = "Go to frame (1 to " + std::to_string(video->getFrameCount()) + "):";
    const std::string current = std::to_string(video->getFrameIndex() + 1);
    const char* answer = fl_input("%s", current.c_str(), prompt.c_str());
    if (!answer)
        return;
    char* end = nullptr;
    const long number = std::strtol(answer, &end, 10);
    if (end == answer || *end != '\0' || number < 1 || number > video->getFrameCount())
        throw std::out_of_range("Application::goToFrame - No such frame \"" + std::string(answer) +
                                "\"");
    seekFrame(number - 1);
}

std::string Application::getPlaybackStatus() const {
    if (!video)
        return "";
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "frame " << video->getFrameIndex() + 1;
    if (video->getFrameCount() > 0)
        text << " / " << video->getFrameCount();
    const long long micro = video->getMediaTime().total_microseconds();
    char seconds[48];
    std::snprintf(seconds, sizeof seconds, "%lld.%03lld s", micro / 1000000,
                  (micro % 1000000) / 1000);
    const char* const dot = " \xc2\xb7 ";
    text << dot << seconds << dot;
    if (atEnd)
        text << "end of the video";
    else if (paused)
        text << "paused";
    else if (asFastAsPossible)
        text << "as fast as possible";
    else
        text << "playing";
    return text.str();
}

void Application::showPlaybackStatus() {
    if (!video)
        return;
    window->setPlaybackStatus(getPlaybackStatus());
    window->setPosition(video->getFrameIndex(), video->getFrameCount());
}

void Application::logPlaybackStatus() {
    MessageLog::instance().write("Playback", getPlaybackStatus());
}

void Application::redrawWindow() {
    if (!isPlaying() && !capture) {
        window->redraw();
        return;
    }
    if (redrawPending)
        return;
    const double wait = secondsUntilRedraw();
    if (wait <= 0) {
        lastRedraw = timer->now();
        window->redraw();
        showPlaybackStatus();
        return;
    }
    redrawPending = true;
    timer->add(wait, redrawDue, this);
}

double Application::secondsUntilRedraw() const {
    const double interval =
        1.0 / (asFastAsPossible && isPlaying() ? maximumRedrawsPerSecond : screenRedrawsPerSecond);
    return interval - (timer->now() - lastRedraw);
}

void Application::redrawDue(void* data) {
    Application* application = static_cast<Application*>(data);
    if (!application)
        return;
    application->redrawPending = false;
    application->lastRedraw = application->timer->now();
    application->window->redraw();
    application->showPlaybackStatus();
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
    RecordsCsv::save(fileName, recording.getFinishedSeries(), recording.getCurrentSeries(),
                     project->scale);
}
