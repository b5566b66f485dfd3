#include "app/Playback.h"

#include "app/PlaybackDisplay.h"
#include "imaging/VideoFileCapture.h"
#include "process/FrameStep.h"
#include "process/MessageLog.h"
#include "process/Output.h"
#include "process/records/Record.h"
#include "process/records/Recording.h"

#include <boost/serialization/string.hpp>

#include <cstdio>
#include <locale>
#include <sstream>

namespace {

void logMessage(const std::string& text) {
    MessageLog::instance().write("Message", text);
}

} // namespace

Playback::Playback(FrameStep& step, PlaybackDisplay& display, Timer& frames)
    : step(step), display(display), frames(frames), redraws(&frames) {}

Playback::~Playback() {
    cancelFrame();
    redraws->remove(redrawDue, this);
}

void Playback::setTimer(Timer& newTimer) {
    redraws->remove(redrawDue, this);
    redrawPending = false;
    redraws = &newTimer;
    // A time of the clock before means nothing on this one.
    lastStatus = -std::numeric_limits<double>::infinity();
}

FramePacer::Clock::time_point Playback::now() const {
    // The pace is kept on the frames' timer's clock, which for the toolkit's timer is the
    // pacer's own steady clock.
    return FramePacer::Clock::time_point(std::chrono::duration_cast<FramePacer::Clock::duration>(
        std::chrono::duration<double>(frames.now())));
}

void Playback::open(const std::string& fileName) {
    // Opened first: a file that cannot be played leaves the source, the frame and the view as
    // they were.
    auto source = std::make_unique<VideoFileCapture>(fileName);
    auto schedule = std::make_unique<FramePacer>(source->getFramesPerSecond());
    display.sourceReplaced();
    close();
    video = std::move(source);
    pacer = std::move(schedule);
    if (!video->hasStartTimeOfItsOwn())
        video->setStartTime(Record::now());
    framesPlayed = 0;
    paused = true;
    justOpened = true;
    atEnd = false;
    playingTime = {};
    playingSince = now();
    display.showPlayback("", 0, video->getFrameCount());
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
    // An error with the first frame ends the video there, as with any frame while playing.
    if (!display.guard([this] { showFirstFrame(); }))
        close();
}

void Playback::showFirstFrame() {
    if (!showNextFrame() || !video->hasFrame()) {
        endOfVideo();
        return;
    }
    showStatus();
    logStatus();
}

void Playback::close() {
    cancelFrame();
    video.reset();
    pacer.reset();
    paused = false;
    justOpened = false;
    atEnd = false;
    display.showPlayback("", 0, 0);
}

void Playback::cancelFrame() {
    frames.remove(frameDue, this);
    frames.removeIdle(frameIdle, this);
}

bool Playback::isPlaying() const {
    return video && !paused && !atEnd;
}

long Playback::getFrameIndex() const {
    return video ? video->getFrameIndex() : -1;
}

long Playback::getFrameCount() const {
    return video ? video->getFrameCount() : 0;
}

RecordsCsv::VideoFrames Playback::getVideoFrames() const {
    RecordsCsv::VideoFrames frames;
    if (video) {
        frames.start = video->getStartTime();
        frames.perSecond = video->getFramesPerSecond();
        frames.count = video->getFrameCount();
    }
    return frames;
}

// Between frames nothing runs: a timeout waits for the next frame's time, and only then is the
// frame taken, when the toolkit is idle, so that events waiting to be handled go first.
void Playback::frameDue(void* data) {
    Playback* playback = static_cast<Playback*>(data);
    if (!playback || !playback->isPlaying())
        return;
    // A timer that fires early (the program's does not) waits the rest again: the frame is
    // never shown before its time.
    const std::chrono::duration<double> early = playback->pacer->timeUntilDue(playback->now());
    if (early.count() > 0)
        playback->frames.add(early.count(), frameDue, data);
    else
        playback->frames.addIdle(frameIdle, data);
}

void Playback::frameIdle(void* data) {
    Playback* playback = static_cast<Playback*>(data);
    if (!playback)
        return;
    playback->frames.removeIdle(frameIdle, data);
    if (!playback->isPlaying())
        return;
    // An error ends playback at the frame where it happened, which stays as the current frame:
    // it is reported once, not again with every following frame.
    if (!playback->display.guard([playback] { playback->takeFrame(); }))
        playback->close();
}

void Playback::takeFrame() {
    // The frame counts as taken when it is asked for, not when it has been processed: the
    // next one is due a period after this one was, so a frame that took longer than a period
    // leaves the next one due at once instead of waiting another period for it.
    const FramePacer::Clock::time_point taken = now();
    if (!showNextFrame()) {
        endOfVideo();
        return;
    }
    pacer->frameTaken(taken);
    if (video->hasFrame())
        scheduleNextFrame();
    else
        endOfVideo();
}

bool Playback::showNextFrame() {
    Image frame = video->queryFrame();
    if (!frame.hasData())
        return false;
    // A gap in a picture sequence is told once, with the frame after it.
    if (!video->getNotice().empty())
        logMessage(video->getNotice());
    ++framesPlayed;
    step.getImage().swap(frame);
    // The frame before goes back to the reader, which decodes a later one into its pixels.
    video->recycle(frame);
    display.processFrame(isSeenNow());
    // After a jump the points recorded on the frame are set up on it; as after a pick, the
    // frame runs through the chain again so that tracking starts from this frame.
    const Recording& recording = step.getOutput().getRecording();
    if (recording.wasJump() && !recording.isOffRecord()) {
        std::vector<FollowedPoint> recorded;
        step.getOutput().getPoints(recorded);
        if (!recorded.empty())
            display.processFrame(true);
    }
    if (!isPlaying())
        showStatus();
    else if (!asFastAsPossible)
        showPlayingStatus();
    return true;
}

bool Playback::isSeenNow() const {
    if (!asFastAsPossible || !isPlaying() ||
        step.getOutput().getRecording().isImageRecordingEnabled())
        return true;
    // The frame that comes when the redraw interval has passed is drawn at once.
    return !redrawPending && secondsUntilRedraw() <= 0;
}

void Playback::showUnseenFrame() {
    if (step.wasUnseen() && step.getImage().hasData())
        display.processFrame(true);
}

void Playback::scheduleNextFrame() {
    if (asFastAsPossible) {
        // Back to back; the toolkit handles waiting events before it calls the idle callback.
        frames.addIdle(frameIdle, this);
        return;
    }
    const std::chrono::duration<double> wait = pacer->timeUntilDue(now());
    frames.add(wait.count(), frameDue, this);
}

void Playback::endOfVideo() {
    // The last frame stays as the current frame, like an opened picture; the video stays open,
    // so that its frames can be reached again by seeking.
    const bool wasPlaying = isPlaying();
    atEnd = true;
    cancelFrame();
    if (wasPlaying)
        playingTime += now() - playingSince;
    showUnseenFrame();
    // The last frame is drawn now, not when the redraw limit would allow.
    if (redrawPending) {
        redraws->remove(redrawDue, this);
        redrawPending = false;
        display.redraw();
    }
    showStatus();
    // The video's own frames up to its end, whatever was seeked or stepped on the way; the
    // frames taken in this run are told with its rate below.
    logMessage("End of the video after " + std::to_string(getFrameIndex() + 1) + " frames");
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
    logStatus();
}

void Playback::pausePlayback() {
    if (!isPlaying())
        return;
    paused = true;
    playingTime += now() - playingSince;
    cancelFrame();
    showUnseenFrame();
    showStatus();
    display.redraw();
    logStatus();
}

void Playback::resumePlayback() {
    if (video && atEnd && video->canSeek()) {
        playFromStart();
        return;
    }
    if (!video || !paused)
        return;
    paused = false;
    justOpened = false;
    showStatus();
    logStatus();
    if (atEnd)
        return;
    playingSince = now();
    // The next frame is due now; the pace is kept from there.
    pacer->start(playingSince);
    frames.addIdle(frameIdle, this);
}

void Playback::playFromStart() {
    // Playing again is a jump back to the first frame, as any seek is, and the run is counted
    // anew for the message at its end.
    video->seek(0);
    step.getOutput().seekSeries();
    atEnd = false;
    paused = false;
    framesPlayed = 0;
    playingTime = {};
    playingSince = now();
    pacer->start(playingSince);
    showStatus();
    logStatus();
    frames.addIdle(frameIdle, this);
}

void Playback::togglePause() {
    if (isPaused() || (video && atEnd))
        resumePlayback();
    else
        pausePlayback();
}

void Playback::stepFrame() {
    if (!video)
        return;
    if (!paused)
        pausePlayback();
    justOpened = false;
    // A stepped frame that fails stays the current frame; the video stays paused.
    if (!atEnd && !showNextFrame())
        atEnd = true;
    if (!atEnd && !video->hasFrame())
        atEnd = true;
    showStatus();
    logStatus();
}

void Playback::setAsFastAsPossible(bool on) {
    asFastAsPossible = on;
    if (!isPlaying()) {
        showStatus();
        return;
    }
    // Whatever the frame waits for now is replaced by the new pace, from now.
    cancelFrame();
    pacer->start(now());
    frames.addIdle(frameIdle, this);
    showStatus();
    logStatus();
}

void Playback::toggleAsFastAsPossible() {
    setAsFastAsPossible(!asFastAsPossible);
}

void Playback::seekFrame(long index) {
    if (!video)
        return;
    pausePlayback();
    paused = true;
    video->seek(index);
    atEnd = false;
    justOpened = false;
    // A jump is no motion: the new frame shows the points recorded on it.
    step.getOutput().seekSeries();
    if (!showNextFrame() || !video->hasFrame())
        atEnd = true;
    showStatus();
    logStatus();
}

void Playback::stepBack() {
    if (!video || !video->canSeek())
        return;
    const long index = video->getFrameIndex();
    if (index <= 0) {
        pausePlayback();
        return;
    }
    seekFrame(index - 1);
}

void Playback::goToStart() {
    if (video && video->canSeek())
        seekFrame(0);
}

void Playback::goToEnd() {
    if (video && video->canSeek())
        seekFrame(video->getFrameCount() - 1);
}

std::string Playback::getPlaybackStatus() const {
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
    else if (paused && justOpened)
        text << "paused" << dot << "Space plays";
    else if (paused)
        text << "paused";
    else if (asFastAsPossible)
        text << "as fast as possible";
    else
        text << "playing";
    return text.str();
}

void Playback::showStatus() {
    if (!video)
        return;
    lastStatus = redraws->now();
    display.showPlayback(getPlaybackStatus(), video->getFrameIndex(), video->getFrameCount());
}

void Playback::showPlayingStatus() {
    // The frames between two shown statuses are skipped, not delayed: the next one shown is the
    // frame of its own time, and a frame that stops playback is shown by the stop itself.
    if (isPlaying() && redraws->now() - lastStatus < 1.0 / playingStatusesPerSecond)
        return;
    showStatus();
}

void Playback::logStatus() const {
    MessageLog::instance().write("Playback", getPlaybackStatus());
}

void Playback::redrawWindow(bool liveSource) {
    if (!isPlaying() && !liveSource) {
        display.redraw();
        return;
    }
    if (redrawPending)
        return;
    const double wait = secondsUntilRedraw();
    if (wait <= 0) {
        lastRedraw = redraws->now();
        display.redraw();
        // At the video's pace the frame's status follows from showNextFrame; as fast as
        // possible it is shown with the frames drawn only.
        if (asFastAsPossible)
            showPlayingStatus();
        return;
    }
    redrawPending = true;
    redraws->add(wait, redrawDue, this);
}

double Playback::secondsUntilRedraw() const {
    const double interval =
        1.0 / (asFastAsPossible && isPlaying() ? maximumRedrawsPerSecond : screenRedrawsPerSecond);
    return interval - (redraws->now() - lastRedraw);
}

void Playback::redrawDue(void* data) {
    Playback* playback = static_cast<Playback*>(data);
    if (!playback)
        return;
    playback->redrawPending = false;
    playback->lastRedraw = playback->redraws->now();
    playback->display.redraw();
    playback->showPlayingStatus();
}
