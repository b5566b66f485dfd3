#include "app/Application.h"

#include "geometry/Point2D.h"
#include "imaging/Capture.h"
#include "imaging/FramePacer.h"
#include "imaging/HighGuiCapture.h"
#include "imaging/LibraryThreads.h"
#include "imaging/VideoFileCapture.h"
#include "process/MessageLog.h"
#include "process/records/RecordColumns.h"
#include "ui/ErrorReport.h"
#include "ui/MainWindow.h"
#include "ui/dialogs/CalibrationDialog.h"
#include "ui/dialogs/CameraCalibrationDialog.h"
#include "ui/dialogs/MeasuresDialog.h"
#include "ui/dialogs/ScaleDialog.h"
#include "ui/dialogs/SetupDialog.h"

#include <FL/Fl.H>

#include <boost/serialization/string.hpp>
#include <cstdio>

#include <FL/Fl_Hold_Browser.H>

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

Application* current = nullptr;

// The tracking stage's state as the status line shows it: empty until a point is picked.
void formatTrackingStatus(const Tracking::Quality& quality, char* text, std::size_t size) {
    if (quality.lost)
        std::snprintf(text, size, "point lost");
    else if (quality.searched == 0)
        std::snprintf(text, size, "%s", "");
    else if (quality.keyFrame == 0)
        std::snprintf(text, size, "tracking %zu/%zu points", quality.found, quality.searched);
    else
        std::snprintf(text, size, "tracking %zu/%zu points, match %.2f, key frame %u",
                      quality.found, quality.searched, quality.match, quality.keyFrame);
}

std::string depthName(int depth) {
    switch (depth) {
    case CV_8S:
        return "8-bit signed";
    case CV_16U:
        return "16-bit";
    case CV_16S:
        return "16-bit signed";
    case CV_32S:
        return "32-bit";
    case CV_32F:
    case CV_64F:
        return "floating-point";
    default:
        return "other";
    }
}

// The measure's value as the status line shows it, in its unit.
void formatMeasureStatus(const std::string& name, const Measure& measure, Measure::StrainUnit unit,
                         double value, char* text, std::size_t size) {
    if (!std::isfinite(value))
        std::snprintf(text, size, "%s ?", name.c_str());
    else if (measure.isAngle())
        std::snprintf(text, size, "%s %.1f\xc2\xb0", name.c_str(), value);
    else if (measure.getKind() == Measure::Kind::Strain)
        std::snprintf(text, size,
                      unit == Measure::StrainUnit::Percent ? "%s %.3f %s" : "%s %.0f %s",
                      name.c_str(), value, Measure::strainUnitLabel(unit));
    else
        std::snprintf(text, size, "%s %.4g", name.c_str(), value);
}

std::string pixelText(const Point2D& point) {
    char text[64];
    std::snprintf(text, sizeof text, "(%g, %g)", point.getX(), point.getY());
    return text;
}

std::string number(double value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

} // namespace

Application::Application(int argc, char** argv)
    : argc(argc), argv(argv), session(askQuestion),
      step(session.getOutput(), session.getProject().getTracking()),
      editors([this] { processImage(); }, step.getImage(),
              [this]() -> const LengthScale& { return session.getScale(); }),
      playback(step, *this, ToolkitTimer::shared()),
      camera([this] { cameraOpening(); }, [this](Image& frame) { takeCameraFrame(frame); }),
      stream([this] { cameraOpening(); }, [this](Image& frame) { takeCameraFrame(frame); },
             [this](const std::string& why) { streamEnded(why); }),
      records([this]() -> const Recording& { return session.getOutput().getRecording(); },
              [this]() -> const LengthScale& { return session.getScale(); }, ToolkitTimer::shared(),
              [this]() -> Analysis& { return session.getProject().analysis; },
              [this]() -> const Calibration& { return session.getProject().calibration; }) {
    current = this;
    Fl::visual(FL_RGB);
    // The view starts 640 x 456, as before the slider and the status line were added below it.
    window = std::make_unique<MainWindow>(640, 480 + MainWindow::bottomHeight, getProgramName());
    window->getView().setPickHandler([this](const Point2D& point) { clicked(point, false); });
    window->getView().setAddHandler([this](const Point2D& point) { clicked(point, true); });
    window->getView().setGrabHandler(
        [this](const Point2D& point, double reach) { return grabPoint(point, reach); });
    window->getView().setMoveHandler(
        [this](unsigned number, const Point2D& point) { movePoint(number, point); });
    connectAnalysis();
    window->setSeekHandler([this](long frame) { playback.seekFrame(frame); });
    loadDefaultProject();
    buildMenus();
}

Application::~Application() {
    Fl::remove_timeout(startFileDue, this);
    Fl::remove_timeout(recoveryDue, this);
    closeSources();
    generalDialog.reset();
    scaleDialog.reset();
    calibrationDialog.reset();
    measuresDialog.reset();
    window.reset();
    if (current == this)
        current = nullptr;
}

Application& Application::instance() {
    if (!current)
        throw std::logic_error("Application::instance - No application");
    return *current;
}

void Application::setTimer(Timer& newTimer) {
    playback.setTimer(newTimer);
    records.setTimer(newTimer);
}

int Application::run() {
    // The default project is loaded (or there was none): what a program that ended without
    // saving it had recorded is offered back once the window shows, after a file named on the
    // command line is opened (whose project, if it is one, offered its own).
    Fl::add_timeout(0.0, recoveryDue, this);
    int answer = 0;
    do {
        window->show(argc, argv);
        // The loop ends with the main window, whatever other windows (the Records window) are
        // still open: they go with the program.
        while (window->shown())
            Fl::wait();
        // A failing save must not lose the recording either: the window comes back.
        answer = 0;
        ErrorReport::guard([this, &answer] { answer = askForSaving(); });
    } while (answer == 0);
    return 0;
}

void Application::processImage() {
    // The frame stays as it came, so that it can be processed again after a change of settings
    // or a click, whatever its source: a picture, a video playing or paused, the camera. The
    // chain works on the view's previous picture, refilled with the frame's pixels, so that
    // frames of one size are processed without allocating.
    editors.frameShown(step.getImage());
    LibraryThreads::follow(session.getProject().getTracking().getPointCount(),
                           !playback.isAsFastAsPossible());
    step.process();
    showTrackingStatus();
    showMeasureStatus();
    Image& work = step.getWork();
    // A frame without pixels (a camera that gave none) leaves the view with its picture and
    // zoom, and nothing to redraw.
    if (!work.hasData())
        return;
    Image& shown = window->getImage();
    const bool zoomed = shown.hasData();
    const cv::Rect zoom = shown.getROI();
    shown.swap(work);
    // The zoom carries over to the new frame; one that lies wholly outside a frame of another
    // size is dropped.
    if (zoomed && (zoom & cv::Rect(0, 0, shown.get().cols, shown.get().rows)).area() > 0)
        shown.setROI(zoom);
    // What the calibration dialog picked is drawn over the picture shown, never into the frame.
    if (calibrationDialog && calibrationDialog->shown())
        calibrationDialog->drawOnto(shown);
    playback.redrawWindow(camera.isOpen() || stream.isOpen());
}

void Application::sourceReplaced() {
    closeSources();
    endSeriesForNewSource();
    // Emptying the view drops the zoom of the previous picture.
    Image().swap(window->getImage());
}

void Application::processFrame(bool shown) {
    // A new frame of the source: what the last change of the points did is past.
    if (!window->getEditStatus().empty())
        window->setEditStatus("");
    if (shown) {
        processImage();
        return;
    }
    LibraryThreads::follow(session.getProject().getTracking().getPointCount(),
                           !playback.isAsFastAsPossible());
    step.processUnseen();
    showTrackingStatus();
    showMeasureStatus();
}

void Application::showPlayback(const std::string& status, long index, long count) {
    // While the video plays, the texts of each frame wait for the playback text, which comes at
    // most Playback::playingStatusesPerSecond times a second; where it stops, all show at once.
    window->holdStatus(playback.isPlaying());
    window->setPlaybackStatus(status);
    window->setPosition(index, count);
}

void Application::redraw() {
    window->getView().redraw();
}

bool Application::guard(const std::function<void()>& work) {
    return ErrorReport::guard(work);
}

void Application::showTrackingStatus() {
    // Formatted into a fixed buffer and passed on only when it changed, so that a frame whose
    // state reads as the one before costs the window nothing.
    char text[96];
    formatTrackingStatus(session.getProject().getTracking().getQuality(), text, sizeof text);
    if (window->getTrackingStatus() != text)
        window->setTrackingStatus(text);
}

void Application::showMeasureStatus() {
    const std::vector<Measure>& measures = session.getProject().analysis.getMeasures();
    if (measures.empty()) {
        if (!window->getMeasureStatus().empty())
            window->setMeasureStatus("");
        return;
    }
    std::size_t index = 0;
    if (measuresDialog && measuresDialog->getList().value() > 0)
        index = static_cast<std::size_t>(measuresDialog->getList().value() - 1);
    if (index >= measures.size())
        index = 0;
    if (statusName.empty() || measures[index] != statusMeasure) {
        statusMeasure = measures[index];
        statusName = statusMeasure.name();
    }
    char text[128];
    const Calibration& calibration = session.getProject().calibration;
    // The Output's value is the drawn one, which is the CSV's; a distance in the world names the
    // world's unit.
    const double value = session.getOutput().getMeasureValue(index);
    if (statusMeasure.getKind() == Measure::Kind::Distance &&
        RecordColumns::hasWorld(calibration) && std::isfinite(value))
        std::snprintf(text, sizeof text, "%s %.4g %s", statusName.c_str(), value,
                      calibration.frame().getUnit().c_str());
    else
        formatMeasureStatus(statusName, statusMeasure,
                            session.getProject().analysis.getStrainUnit(), value, text,
                            sizeof text);
    if (window->getMeasureStatus() != text)
        window->setMeasureStatus(text);
}

void Application::connectAnalysis() {
    session.getOutput().setAnalysis(&session.getProject().analysis);
}

void Application::openImage() {
    const std::string fileName = choosers.chooseImageFile("Open an image file");
    if (!fileName.empty())
        openImageFile(fileName);
}

void Application::openImageFile(const std::string& fileName) {
    // Read first: a file that cannot be read leaves the source, the frame and the view as they
    // were.
    Image loaded(fileName, -1);
    // The chain works on 8-bit pictures; scientific cameras write 16-bit and floating-point ones.
    double lowest = 0;
    double highest = 0;
    const int depth = loaded.get().depth();
    if (loaded.toEightBits(lowest, highest))
        MessageLog::instance().write(
            "Message", "Image - " + depthName(depth) + " picture converted to 8 bits: values " +
                           number(lowest) + " to " + number(highest) + " became 0 to 255");
    sourceReplaced();
    step.getImage().swap(loaded);
    processImage();
}

void Application::openCapture() {
    camera.open(std::make_unique<HighGuiCapture>());
}

void Application::cameraOpening() {
    playback.close();
    // One live source at a time: the camera ends the stream, a stream the camera.
    camera.close();
    stream.close();
    endSeriesForNewSource();
}

void Application::takeCameraFrame(Image& frame) {
    step.getImage().swap(frame);
    processImage();
}

void Application::closeSources() {
    playback.close();
    camera.close();
    stream.close();
}

void Application::endSeriesForNewSource() {
    // The point of another source's frame is no point of this one: following it on would make
    // a Record of the jump. The series in progress is kept as a finished one.
    session.getOutput().endSeries();
}

void Application::setPoint(const Point2D& point) {
    // Recording starts: from now on its Records go into the project's journal.
    session.startJournal();
    session.getProject().pick(point);
    processImage();
}

void Application::addPoint(const Point2D& point) {
    session.startJournal();
    const unsigned added = session.getOutput().addPoint(point);
    processImage();
    reportEdit("P" + std::to_string(added) + " added at " + positionText(point));
}

void Application::removePoint() {
    std::vector<FollowedPoint> points;
    session.getOutput().getPoints(points);
    if (points.empty()) {
        reportEdit("no point to remove");
        return;
    }
    // By increasing number: the last is the highest-numbered.
    const FollowedPoint* chosen = &points.back();
    Point2D pointer;
    if (window->getView().getPointerPosition(pointer)) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const FollowedPoint& followed : points) {
            const double distance = (followed.position - pointer).length();
            if (distance < nearest) {
                nearest = distance;
                chosen = &followed;
            }
        }
    }
    const std::string name = chosen->name();
    session.getOutput().removePoint(chosen->number);
    processImage();
    reportEdit(name + " removed");
}

void Application::movePoint(unsigned number, const Point2D& point) {
    session.getOutput().movePoint(number, point);
    processImage();
    reportEdit("P" + std::to_string(number) + " moved to " + positionText(point));
}

unsigned Application::grabPoint(const Point2D& point, double reach) {
    // A point is dragged over a frame that stays: on a playing video or the camera it would be
    // let go over another one. While the calibration dialog picks, a press near a point is a
    // click for the dialog.
    if (camera.isOpen() || playback.isPlaying() || isCalibrationPicking())
        return 0;
    std::vector<FollowedPoint> points;
    session.getOutput().getPoints(points);
    unsigned grabbed = 0;
    double nearest = reach;
    for (const FollowedPoint& followed : points) {
        const double distance = (followed.position - point).length();
        if (distance <= nearest) {
            nearest = distance;
            grabbed = followed.number;
        }
    }
    return grabbed;
}

bool Application::isCalibrationPicking() const {
    return calibrationDialog && calibrationDialog->shown() && calibrationDialog->isPicking();
}

void Application::clicked(const Point2D& point, bool adding) {
    if (isCalibrationPicking())
        calibrationDialog->picked(point);
    else if (adding)
        addPoint(point);
    else
        setPoint(point);
}

std::string Application::positionText(const Point2D& point) {
    const Calibration& calibration = session.getProject().calibration;
    if (!RecordColumns::hasWorld(calibration))
        return pixelText(point);
    std::vector<FollowedPoint> points;
    session.getOutput().getPoints(points);
    Measure::Positions positions;
    Measure::positionsOf(points, positions);
    const std::optional<Vector2D> origin = calibration.frame().originFor(positions);
    // Without its origin (a followed point not followed now) the position has no world place.
    if (!origin)
        return pixelText(point);
    const Vector2D world = calibration.toWorld(Vector2D(point), *origin, session.getScale());
    char text[96];
    // Adding 0 turns -0 into 0, which would otherwise be written "-0".
    std::snprintf(text, sizeof text, "(%.4g, %.4g) %s", world[0] + 0.0, world[1] + 0.0,
                  calibration.frame().getUnit().c_str());
    return text;
}

void Application::reportEdit(const std::string& text) {
    MessageLog::instance().write("Message", "Points - " + text);
    window->setEditStatus(text);
}

std::string Application::getFileName() const {
    const std::string label = window->label() ? window->label() : "";
    const std::string prefix = std::string(getProgramName()) + " - ";
    if (label.compare(0, prefix.size(), prefix) == 0)
        return label.substr(prefix.size());
    return std::string(getProgramName()) + ".xml";
}

void Application::setTitle(const std::string& fileName) {
    session.setFileName(fileName);
    // The window keeps its own copy of its label.
    window->copy_label((std::string(getProgramName()) + " - " + fileName).c_str());
}
