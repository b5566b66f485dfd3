#include "app/Application.h"

#include "process/records/Recording.h"
#include "ui/ErrorReport.h"
#include "ui/records/RecordsWindow.h"

void Application::showRecords() {
    if (!recordsWindow)
        recordsWindow = std::make_unique<RecordsWindow>(
            [this]() -> const LengthScale& { return session.getScale(); });
    recordsShownOf = nullptr;
    refreshRecords();
    recordsWindow->show();
    timer->remove(recordsDue, this);
    timer->add(1 / recordsPerSecond, recordsDue, this);
}

void Application::recordsDue(void* data) {
    Application* application = static_cast<Application*>(data);
    if (!application->recordsWindow || !application->recordsWindow->shown())
        return;
    ErrorReport::guard([application] { application->refreshRecords(); });
    // The window looks at the Records on a timer of its own, so that the frames never wait for
    // the table and the plot, however many Records there are.
    application->timer->repeat(1 / recordsPerSecond, recordsDue, data);
}

void Application::refreshRecords() {
    // Records change only when frames are processed, so the window changes at most once a
    // frame, besides a change of the scale, which changes the distances and the length units.
    const Recording& recording = session.getOutput().getRecording();
    const LengthScale& lengthScale = session.getScale();
    const std::size_t finished = recording.getFinishedSeries().size();
    const std::size_t current = recording.getCurrentSeries().size();
    const double scale = lengthScale.n > 0 ? lengthScale.m / lengthScale.n : 0;
    if (recordsShownOf == &recording && finished == finishedShown && current == currentShown &&
        scale == scaleShown)
        return;
    recordsShownOf = &recording;
    finishedShown = finished;
    currentShown = current;
    scaleShown = scale;
    recordsWindow->setRecords(recording.getFinishedSeries(), recording.getCurrentSeries());
}
