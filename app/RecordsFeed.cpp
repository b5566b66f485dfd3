#include "app/RecordsFeed.h"

#include "geometry/LengthScale.h"
#include "process/records/Recording.h"
#include "ui/ErrorReport.h"
#include "ui/records/RecordsWindow.h"

#include <utility>

RecordsFeed::RecordsFeed(std::function<const Recording&()> recording,
                         std::function<const LengthScale&()> scale, Timer& timer,
                         std::function<Analysis&()> analysis,
                         std::function<const Calibration&()> calibration)
    : recording(std::move(recording)), scale(std::move(scale)), analysis(std::move(analysis)),
      calibration(std::move(calibration)), timer(&timer) {}

RecordsFeed::~RecordsFeed() {
    timer->remove(due, this);
}

void RecordsFeed::show() {
    if (!window && analysis)
        window = std::make_unique<RecordsWindow>(
            scale, [this]() -> const Analysis& { return analysis(); },
            [this](const Analysis& changed) { analysis() = changed; }, calibration);
    if (!window)
        window = std::make_unique<RecordsWindow>(scale, nullptr, nullptr, calibration);
    shownOf = nullptr;
    refresh();
    window->show();
    timer->remove(due, this);
    timer->add(1 / recordsPerSecond, due, this);
}

void RecordsFeed::setTimer(Timer& newTimer) {
    timer->remove(due, this);
    timer = &newTimer;
}

void RecordsFeed::due(void* data) {
    RecordsFeed* feed = static_cast<RecordsFeed*>(data);
    if (!feed->window || !feed->window->shown())
        return;
    ErrorReport::guard([feed] { feed->refresh(); });
    // The window looks at the Records on a timer of its own, so that the frames never wait for
    // the table and the plot, however many Records there are.
    feed->timer->repeat(1 / recordsPerSecond, due, data);
}

void RecordsFeed::refresh() {
    // Records change only when frames are processed, so the window changes at most once a
    // frame, besides a change of the scale, which changes the distances and the length units.
    const Recording& records = recording();
    const LengthScale& lengthScale = scale();
    const std::size_t finished = records.getFinishedSeries().size();
    const std::size_t current = records.getCurrentSeries().size();
    const double perPixel = lengthScale.n > 0 ? lengthScale.m / lengthScale.n : 0;
    const bool sameAnalysis = !analysis || analysis() == analysisShown;
    if (shownOf == &records && finished == finishedShown && current == currentShown &&
        perPixel == scaleShown && sameAnalysis)
        return;
    shownOf = &records;
    finishedShown = finished;
    currentShown = current;
    scaleShown = perPixel;
    if (analysis)
        analysisShown = analysis();
    window->setRecords(records.getFinishedSeries(), records.getCurrentSeries());
}
