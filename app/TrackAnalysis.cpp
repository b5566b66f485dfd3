#include "app/TrackAnalysis.h"

#include "geometry/Point2D.h"
#include "process/MessageLog.h"
#include "process/records/Record.h"
#include "process/records/Recording.h"
#include "process/records/RecordsCsv.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/serialization/string.hpp>

#include <filesystem>
#include <locale>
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

} // namespace

TrackAnalysis::TrackAnalysis(const TrackCommandLine& line)
    : line(line), project(loadProject(line.getProject())),
      video(std::make_unique<VideoFileCapture>(line.getVideo())),
      host(std::make_unique<TrackHost>(*project)) {
    // As the window: the stamps of a video count from the whole second it was opened in.
    if (!video->hasStartTimeOfItsOwn())
        video->setStartTime(Record::now());
}

TrackAnalysis::~TrackAnalysis() = default;

void TrackAnalysis::checkArguments() const {
    const int width = video->getWidth();
    const int height = video->getHeight();
    if (!(line.getX() >= 0 && line.getX() < width && line.getY() >= 0 && line.getY() < height))
        throw std::invalid_argument("the point " + number(line.getX()) + "," + number(line.getY()) +
                                    " lies outside the frame of " + std::to_string(width) + " x " +
                                    std::to_string(height) + " pixels (0 <= X < " +
                                    std::to_string(width) + ", 0 <= Y < " + std::to_string(height) +
                                    ")");
    const long frame = line.getFrame();
    if (frame == 0)
        return;
    if (!video->canSeek())
        throw std::invalid_argument("the video states no frame count: the point can be picked "
                                    "at frame 0 only");
    if (frame >= video->getFrameCount())
        throw std::invalid_argument("the video has " + std::to_string(video->getFrameCount()) +
                                    " frames (0 to " + std::to_string(video->getFrameCount() - 1) +
                                    "): no frame " + std::to_string(frame));
}

long TrackAnalysis::getFramesToAnalyse() const {
    const long count = video->getFrameCount();
    return count > 0 ? count - line.getFrame() : 0;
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
    Image frame = video->queryFrame();
    if (!frame.hasData())
        throw std::runtime_error("The video holds no frame " + std::to_string(line.getFrame()));
    // As in the window: the frame is shown (processed) before it is clicked on.
    host->getImage().swap(frame);
    host->processImage();
    host->setPoint(Point2D(line.getX(), line.getY()));
    framesAnalysed = 1;
    if (progress)
        progress(framesAnalysed);
    const Tracking& tracking = project->getTracking();
    while (!tracking.isLost()) {
        Image next;
        try {
            Image decoded = video->queryFrame();
            next.swap(decoded);
        } catch (const std::exception& error) {
            // The frames before the error were measured: their Records stand.
            stoppedBy = error.what();
            break;
        }
        if (!next.hasData())
            break;
        if (!video->getNotice().empty())
            MessageLog::instance().write("Message", video->getNotice());
        takeFrame(next);
        ++framesAnalysed;
        if (progress)
            progress(framesAnalysed);
    }
    if (tracking.isLost()) {
        lostAt = video->getFrameIndex();
        if (recording.getCurrentSeries().size() < 2)
            throw std::runtime_error("The point was lost at frame " + std::to_string(lostAt) +
                                     ", before its first Record");
    }
}

void TrackAnalysis::takeFrame(Image& frame) {
    const boost::posix_time::ptime time = frame.getTime();
    host->getImage().swap(frame);
    host->processOnce();
    if (!line.isEveryFrame())
        return;
    Point2D point;
    if (project->getTracking().getPoint(point))
        project->getOutput().getRecording().addRecord(point, time);
}

void TrackAnalysis::writeCsv(std::ostream& out, const RecordColumns::Form& form) const {
    const Recording& recording = project->getOutput().getRecording();
    RecordsCsv::write(out, recording.getFinishedSeries(), recording.getCurrentSeries(),
                      project->scale, project->analysis, form);
}

void TrackAnalysis::saveCsv(const std::string& fileName, const RecordColumns::Form& form) const {
    const Recording& recording = project->getOutput().getRecording();
    RecordsCsv::save(fileName, recording.getFinishedSeries(), recording.getCurrentSeries(),
                     project->scale, project->analysis, form);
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
