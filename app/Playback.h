#pragma once

#include "imaging/FramePacer.h"
#include "imaging/Timer.h"
#include "process/records/RecordsCsv.h"

#include <chrono>
#include <limits>
#include <memory>
#include <string>

class FrameStep;
class PlaybackDisplay;
class VideoFileCapture;

// Plays a video or a numbered picture sequence into the frame step's current frame: the reader,
// the pace of its frames, pausing, stepping, seeking, the end of the video, playing as fast as
// possible and how often the window is drawn meanwhile, and the playback status text. It needs
// no toolkit: its frames come on a Timer (the toolkit's in the program), and what the window
// shows it is told through a PlaybackDisplay.
class Playback {
public:
    // Frames of a video playing as fast as possible are drawn at most this often.
    static constexpr double maximumRedrawsPerSecond = 30.0;
    // Frames of a video playing at its pace or of the camera are drawn at most this often, about
    // as often as a screen shows a picture; a still picture or a paused video at once.
    static constexpr double screenRedrawsPerSecond = 60.0;
    // While a video plays, its status text and slider position are shown at most this often, on
    // the redraw limit's clock: nobody reads thirty changes a second, and each costs the window a
    // redraw of the status line and the slider. Wherever playback stops (pause, step, seek, the
    // end, closing) they show the frame at once.
    static constexpr double playingStatusesPerSecond = 10.0;

    // step, display and frames (the schedule of the frames and its clock) are not owned. The
    // redraw limit runs on frames too until setTimer gives it another.
    Playback(FrameStep& step, PlaybackDisplay& display, Timer& frames);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // The timer of the redraw limit (tests); a redraw pending on the one before is dropped.
    void setTimer(Timer& redraws);

    // Opens the file paused on its first frame, which is taken through the chain at once and
    // shown; the status line says how to play it. An error with that frame is reported through
    // the display and closes the video. Once playing, each frame replaces the current frame and
    // goes through the chain, at the file's frame rate and never faster; none is left out, so
    // slow processing slows playback down. The last frame stays as the current frame. A file
    // that cannot be played throws before the display is told that the source is replaced.
    //
    // Every frame carries its time: the moment playback started (Record::now() when the file is
    // opened; for a picture sequence whose name holds a time stamp, that stamp) plus the frame's
    // media time, so pausing, stepping, playing slowly or as fast as possible never changes the
    // Records.
    void open(const std::string& fileName);
    // Closes the video; the status line and the slider go blank.
    void close();
    // Whether a video or sequence is open (also paused or at its end: its frames can still be
    // reached by seeking).
    bool isVideoOpen() const { return video != nullptr; }
    // Whether frames are being played: a video is open, not paused and not at its end.
    bool isPlaying() const;
    bool isPaused() const { return video && paused; }

    // Pausing stops taking frames; the current frame stays. Resuming plays on from the next
    // frame, at the video's rate or as fast as possible; at the end of the video it plays it
    // again from its first frame, a jump as a seek is. Each does
    // nothing without an open video.
    void pausePlayback();
    void resumePlayback();
    void togglePause();
    // Takes the next frame through the chain, as playing would; pauses first when playing.
    // Does nothing at the end of the video.
    void stepFrame();
    // Seek to the frame before the one shown, to the first and to the last frame (seekFrame):
    // each pauses a playing video and works paused and at the end. Stepping back from the
    // first frame only pauses. Nothing when the video cannot seek (its count is not known).
    void stepBack();
    void goToStart();
    void goToEnd();
    // Frames are taken back to back without pacing, and the window is drawn at most
    // maximumRedrawsPerSecond times a second, so that the analysis is bound by decoding and
    // the frame path, not by the toolkit. Stays on for the next video.
    void setAsFastAsPossible(bool on);
    bool isAsFastAsPossible() const { return asFastAsPossible; }
    void toggleAsFastAsPossible();
    // Pauses, then shows frame index (from 0) exactly and runs it through the chain. A jump is
    // no motion to follow: the series stays, and the frame shows the points of its own Record,
    // from which playing or stepping on tracks anew (Recording::seekSeries); a frame without a
    // Record shows no point. std::out_of_range when the video has no such frame; nothing
    // without an open video.
    void seekFrame(long index);
    // The number (from 0) of the frame shown last, -1 before the first; the number of frames
    // of the open video, 0 when not known or no video is open.
    long getFrameIndex() const;
    long getFrameCount() const;
    // The frames of the open video, which its Records' times are counted from (RecordsCsv's
    // frame column); a rate of 0 without an open video.
    RecordsCsv::VideoFrames getVideoFrames() const;
    // "frame 123 / 250 · 4.920 s · paused": the number from 1, the media time, the state;
    // "paused · Space plays" on the first frame of a video just opened.
    std::string getPlaybackStatus() const;

    // Draws the window for a frame just processed and shown: frames of a playing video or of a
    // live source (the camera) at most screenRedrawsPerSecond times a second, in fast playback
    // at most maximumRedrawsPerSecond times (the last frame is drawn when its time comes);
    // anything else at once.
    void redrawWindow(bool liveSource);

private:
    static void frameDue(void* playback);
    static void frameIdle(void* playback);
    static void redrawDue(void* playback);
    FramePacer::Clock::time_point now() const;
    void takeFrame();
    // Takes the first frame of a video just opened, which stays paused on it.
    void showFirstFrame();
    // Takes the next frame through the chain; false at the end of the video.
    bool showNextFrame();
    // Playing as fast as possible, the frames between two redraws are never seen: they go
    // through the chain prepared only where the point is followed, which finds the same points,
    // and the view keeps the frame drawn last. A frame that recorded pictures are made of is
    // prepared whole.
    bool isSeenNow() const;
    // When the current frame went through the chain unseen, takes it through again to show it,
    // as a change of settings does: where playback stops, the view shows the current frame.
    void showUnseenFrame();
    void scheduleNextFrame();
    void cancelFrame();
    void endOfVideo();
    void playFromStart();
    // How long the redraw limit keeps the window from being drawn again; 0 or less: it may be
    // drawn now.
    double secondsUntilRedraw() const;
    // Shows the status and the slider position of the frame now.
    void showStatus();
    // While playing, shows them when playingStatusesPerSecond allows; otherwise at once.
    void showPlayingStatus();
    void logStatus() const;

    FrameStep& step;
    PlaybackDisplay& display;
    Timer& frames;
    Timer* redraws;
    std::unique_ptr<VideoFileCapture> video;
    std::unique_ptr<FramePacer> pacer;
    unsigned long framesPlayed = 0;
    bool paused = false;
    // Paused on the first frame since the video was opened: nothing played, stepped or sought.
    bool justOpened = false;
    bool atEnd = false;
    bool asFastAsPossible = false;
    bool redrawPending = false;
    // When the window was drawn last, on the redraw timer's clock; long ago before the first.
    double lastRedraw = -std::numeric_limits<double>::infinity();
    // When the status was shown last, on the redraw timer's clock; long ago before the first.
    double lastStatus = -std::numeric_limits<double>::infinity();
    // Time spent playing (not paused) and the moment the current stretch began.
    FramePacer::Clock::duration playingTime{};
    FramePacer::Clock::time_point playingSince;
};
