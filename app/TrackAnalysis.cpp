#include "app/TrackAnalysis.h"

#include "geometry/Point2D.h"
#include "process/MessageLog.h"
#include "process/records/Record.h"
#include "process/records/Recording.h"
#include "process/records/RecordsCsv.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <filesystem>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

// The project the window starts with.
const char* const defaultProject = "Odrel.xml";
// A frequency whose period no video reaches: with it the Recording adds no Record of its own,
// and every frame's Record is added here.
constexpr double neverByItself = 1e-9;

std::string number(double value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

std::unique_ptr<Project> loadProject(const std::string& fileName) {
    if (fileName.empty()) {
        std::error_code error;
        if (std::filesystem::exists(defaultProject, error)) {
            std::unique_ptr<Project> loaded = Project::load(defaultProject);
            if (loaded)
                return loaded;
        }
        return std::make_unique<Project>();
    }
    std::unique_ptr<Project> loaded = Project::load(fileName);
    if (!loaded)
        throw std::runtime_error("Cannot read the project \"" + fileName +
                                 "\": no such file, or a name without .xml, .txt or .bin");
    return loaded;
}

// Sets the lens of a calibration. A perspective is stored with its corners corrected by the lens
// it was set with, so they are taken back to where they were seen and corrected again with the
// new lens.
void setLens(Calibration& calibration, const CameraModel& lens) {
    const std::optional<PlaneHomography> plane = calibration.getPlane();
    const std::optional<CameraModel> previous = calibration.getLens();
    calibration.setLens(lens);
    if (!plane)
        return;
    PlaneHomography::Corners seen = plane->getCorners();
    if (previous)
        for (Vector2D& corner : seen)
            corner = previous->distort(corner);
    calibration.setPlane(seen, plane->getWidth(), plane->getHeight());
}

} // namespace

TrackAnalysis::TrackAnalysis(const TrackCommandLine& line)
    : line(line), project(loadProject(line.getProject())),
      host(std::make_unique<TrackHost>(*project)) {
    Analysis& wanted = project->analysis;
    if (!line.getMeasures().empty())
        wanted.setMeasures(line.getMeasures());
    if (line.isDerivativesWanted())
        wanted.setDerivativesEnabled(true);
    if (line.areMatchesWanted())
        wanted.setMatchesShown(true);
    if (!line.isReacquireWanted())
        project->getTracking().setReacquiring(false);
    if (line.getWindow() != 0)
        wanted.setSmoothing(line.getWindow(), line.getOrder());
    if (!line.getCamera().empty())
        setLens(project->calibration, CameraModel::load(line.getCamera()));
    if (StreamCapture::isUrl(line.getVideo())) {
        stream = std::make_unique<StreamCapture>(line.getVideo());
        return;
    }
    video = std::make_unique<VideoFileCapture>(line.getVideo());
    // As the window: the stamps of a video count from the whole second it was opened in.
    if (!video->hasStartTimeOfItsOwn())
        video->setStartTime(Record::now());
}

Capture& TrackAnalysis::source() const {
    if (stream)
        return *stream;
    return *video;
}

TrackAnalysis::~TrackAnalysis() = default;

void TrackAnalysis::checkArguments() const {
    const int width = source().getWidth();
    const int height = source().getHeight();
    const std::vector<TrackCommandLine::Pick>& points = line.getPoints();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TrackCommandLine::Pick& pick = points[i];
        // One point is "the point", as it always was; of several, each is named.
        const std::string name =
            points.size() == 1 ? "the point " : "the point P" + std::to_string(i + 1) + " ";
        if (!(pick.x >= 0 && pick.x < width && pick.y >= 0 && pick.y < height))
            throw std::invalid_argument(
                name + number(pick.x) + "," + number(pick.y) + " lies outside the frame of " +
                std::to_string(width) + " x " + std::to_string(height) + " pixels (0 <= X < " +
                std::to_string(width) + ", 0 <= Y < " + std::to_string(height) + ")");
        if (pick.frame == 0)
            continue;
        if (stream)
            throw std::invalid_argument("a stream is measured as it comes: the point can be "
                                        "picked at frame 0 only");
        if (!video->canSeek())
            throw std::invalid_argument("the video states no frame count: the point can be "
                                        "picked at frame 0 only");
        if (pick.frame >= video->getFrameCount())
            throw std::invalid_argument("the video has " + std::to_string(video->getFrameCount()) +
                                        " frames (0 to " +
                                        std::to_string(video->getFrameCount() - 1) +
                                        "): no frame " + std::to_string(pick.frame));
    }
}

long TrackAnalysis::getFramesToAnalyse() const {
    const long count = video ? video->getFrameCount() - line.getFrame() : 0;
    if (line.getFrames() > 0 && (count <= 0 || line.getFrames() < count))
        return line.getFrames();
    return count > 0 ? count : 0;
}

void TrackAnalysis::run(const Progress& progress) {
    checkArguments();
    Recording& recording = project->getOutput().getRecording();
    // The project's own frequency comes back when the analysis ends, so that a saved project
    // keeps its settings.
    struct RestoreFrequency {
        Recording& recording;
        double frequency;
        bool active;
        ~RestoreFrequency() {
            if (active)
                recording.setRecordingFrequency(frequency);
        }
    } restore{recording, recording.getRecordingFrequency(), line.isEveryFrame()};
    if (line.isEveryFrame())
        recording.setRecordingFrequency(neverByItself);

    if (line.getFrame() > 0)
        video->seek(line.getFrame());
    Image frame = source().queryFrame();
    if (!frame.hasData())
        throw std::runtime_error("The video holds no frame " + std::to_string(line.getFrame()));
    const boost::posix_time::ptime picked = frame.getTime();
    const boost::posix_time::time_duration duration =
        boost::posix_time::microseconds(static_cast<long long>(line.getDuration() * 1e6));
    // As in the window: the frame is shown (processed) before it is clicked on.
    host->getImage().swap(frame);
    host->processImage();
    host->setPoint(Point2D(line.getX(), line.getY()));
    nextPick = 1;
    addPicksOf(line.getFrame());
    framesAnalysed = 1;
    noteFrame();
    if (progress)
        progress(framesAnalysed);
    while (!isEveryPointLost() || nextPick < line.getPoints().size() ||
           project->getTracking().isSearching()) {
        if (line.getFrames() > 0 && framesAnalysed >= line.getFrames())
            break;
        Image next;
        try {
            Image decoded = source().queryFrame();
            next.swap(decoded);
        } catch (const std::exception& error) {
            // The frames before the error were measured: their Records stand.
            stoppedBy = error.what();
            break;
        }
        if (!next.hasData())
            break;
        if (line.getDuration() > 0 && next.getTime() - picked >= duration)
            break;
        if (video && !video->getNotice().empty())
            MessageLog::instance().write("Message", video->getNotice());
        takeFrame(next);
        ++framesAnalysed;
        noteFrame();
        if (progress)
            progress(framesAnalysed);
    }
    if (isEveryPointLost()) {
        // Where the last of them was lost: a search for it may have run on to a later frame.
        lostAt = losses.empty() ? frameIndex() : losses.back().frame;
        if (recording.getCurrentSeries().size() < 2)
            throw std::runtime_error(line.getPoints().size() == 1
                                         ? "The point was lost at frame " + std::to_string(lostAt) +
                                               ", before its first Record"
                                         : "The points were lost by frame " +
                                               std::to_string(lostAt) +
                                               ", before their first Record");
    }
}

long TrackAnalysis::frameIndex() const {
    // A stream's frames are counted from its first.
    return video ? video->getFrameIndex() : framesAnalysed - 1;
}

void TrackAnalysis::addPicksOf(long frameIndex) {
    const std::vector<TrackCommandLine::Pick>& points = line.getPoints();
    bool added = false;
    for (; nextPick < points.size() && points[nextPick].frame == frameIndex; ++nextPick) {
        host->addPoint(Point2D(points[nextPick].x, points[nextPick].y));
        added = true;
    }
    // As after a click: the frame is processed again with every point it picks.
    if (added)
        host->processImage();
}

bool TrackAnalysis::isEveryPointLost() {
    project->getTracking().getPoints(followed);
    return !followed.empty() &&
           std::none_of(followed.begin(), followed.end(),
                        [](const FollowedPoint& point) { return !point.lost; });
}

void TrackAnalysis::noteFrame() {
    project->getTracking().getPoints(followed);
    bool anyLost = false;
    bool foundAgain = false;
    for (const FollowedPoint& point : followed) {
        const bool wasLost =
            std::find(lostBefore.begin(), lostBefore.end(), point.number) != lostBefore.end();
        if (point.lost && !wasLost)
            losses.push_back({point.number, frameIndex()});
        foundAgain = foundAgain || (wasLost && !point.lost);
        anyLost = anyLost || point.lost;
    }
    lostBefore.clear();
    for (const FollowedPoint& point : followed)
        if (point.lost)
            lostBefore.push_back(point.number);
    framesLost += anyLost ? 1 : 0;
    framesFoundAgain += foundAgain ? 1 : 0;
}

void TrackAnalysis::takeFrame(Image& frame) {
    const boost::posix_time::ptime time = frame.getTime();
    host->getImage().swap(frame);
    // A frame where points are picked is processed as shown first, then clicked on; the others
    // where nothing processes them again.
    const bool picks =
        nextPick < line.getPoints().size() && line.getPoints()[nextPick].frame == frameIndex();
    if (picks) {
        host->processImage();
        addPicksOf(frameIndex());
    } else
        host->processOnce();
    if (!line.isEveryFrame())
        return;
    project->getTracking().getPoints(followed);
    // A Record holds the points found; one that holds none is no sample.
    if (std::any_of(followed.begin(), followed.end(),
                    [](const FollowedPoint& point) { return !point.lost; }))
        project->getOutput().getRecording().addRecord(followed, time);
}

void TrackAnalysis::writeCsv(std::ostream& out, const RecordColumns::Form& form) const {
    const Recording& recording = project->getOutput().getRecording();
    RecordsCsv::write(out, recording.getFinishedSeries(), recording.getCurrentSeries(),
                      project->scale, project->analysis, project->calibration, form);
}

void TrackAnalysis::saveCsv(const std::string& fileName, const RecordColumns::Form& form) const {
    const Recording& recording = project->getOutput().getRecording();
    RecordsCsv::save(fileName, recording.getFinishedSeries(), recording.getCurrentSeries(),
                     project->scale, project->analysis, project->calibration, form);
}

void TrackAnalysis::saveProject(const std::string& fileName) {
    project->save(fileName);
}

std::size_t TrackAnalysis::getRecordCount() const {
    const Recording& recording = project->getOutput().getRecording();
    std::size_t count = 0;
    for (const auto& series : recording.getFinishedSeries())
        count += series.size();
    if (recording.getCurrentSeries().size() >= 2)
        count += recording.getCurrentSeries().size();
    return count;
}
