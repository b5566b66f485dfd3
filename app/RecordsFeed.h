#pragma once

#include "imaging/Timer.h"
#include "process/records/Analysis.h"

#include <cstddef>
#include <functional>
#include <memory>

class Calibration;
class LengthScale;
class Recording;
class RecordsWindow;

// Shows the Records window and keeps it up to date. While the window is shown, the feed looks
// at the Records recordsPerSecond times a second, on a timer of its own between frames, and
// gives the window the Records only when they changed since it last gave them: a Record added
// or a series finished, another recording (a project opened), another scale, or another
// Analysis (the measures, or the derivatives' settings the window itself writes).
class RecordsFeed {
public:
    static constexpr double recordsPerSecond = 10;

    // The recording, the scale and the project's Analysis as they stand whenever the feed
    // looks; the window's derivatives' controls write the Analysis through analysis. Without
    // an analysis the window keeps one of its own.
    RecordsFeed(std::function<const Recording&()> recording,
                std::function<const LengthScale&()> scale, Timer& timer,
                std::function<Analysis&()> analysis = nullptr,
                std::function<const Calibration&()> calibration = nullptr);
    ~RecordsFeed();
    RecordsFeed(const RecordsFeed&) = delete;
    RecordsFeed& operator=(const RecordsFeed&) = delete;

    // Shows the Records window (created on first use) with the Records as they stand, and
    // starts the looks.
    void show();
    // The Records window; null until the first show().
    RecordsWindow* getWindow() const { return window.get(); }
    // The timer of the looks; looks pending on the one before are dropped.
    void setTimer(Timer& newTimer);

private:
    static void due(void* feed);
    // Gives the window the Records when they changed since it last took them.
    void refresh();

    std::function<const Recording&()> recording;
    std::function<const LengthScale&()> scale;
    std::function<Analysis&()> analysis;
    std::function<const Calibration&()> calibration;
    Timer* timer;
    std::unique_ptr<RecordsWindow> window;
    // What the window shows: the recording, its finished series, the current one's Records and
    // the scale's length units per pixel, to tell when they changed.
    const void* shownOf = nullptr;
    std::size_t finishedShown = 0;
    std::size_t currentShown = 0;
    double scaleShown = 0;
    Analysis analysisShown;
};
