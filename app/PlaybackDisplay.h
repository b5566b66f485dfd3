#pragma once

#include <functional>
#include <string>

// What playback needs of the window that shows it (Playback): the frames it takes shown or only
// processed, the status line and the slider, the window drawn, errors reported.
class PlaybackDisplay {
public:
    virtual ~PlaybackDisplay() = default;

    // A video is about to replace the open source: the camera closes, the series in progress
    // ends, the view drops its picture and zoom.
    virtual void sourceReplaced() = 0;
    // Runs the chain on the current frame: shown, as any frame is processed and shown; not
    // shown, prepared only for the tracking (FrameStep::processUnseen) and left out of the view.
    virtual void processFrame(bool shown) = 0;
    // The playback status line and the slider at frame index of count (0 of 0: no video).
    virtual void showPlayback(const std::string& status, long index, long count) = 0;
    // Draws the view again with the frame it shows; the status line and the slider are drawn
    // when showPlayback changes them.
    virtual void redraw() = 0;
    // Runs work and reports to the user what it throws; false when it threw.
    virtual bool guard(const std::function<void()>& work) = 0;
};
