#include "app/TrackAnalysis.h"

#include "geometry/Point2D.h"
#include "process/MessageLog.h"
#include "process/filters/Preparation.h"
#include "process/records/Record.h"
#include "process/records/RecordJournalRecovery.h"
#include "process/records/Recording.h"
#include "process/records/RecordsCsv.h"
#include "process/tracking/Tracking.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/serialization/string.hpp>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

// The name of the filter that leaves a frame as it is.
const char* const noFilter = "No Filter";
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

// A coordinate with every digit it holds, so that a journal's run tells the same point again.
std::string exact(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The value of the line "item value" of a run's description; empty when it has none.
std::string itemOf(const std::string& run, const std::string& item) {
    std::istringstream lines(run);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, item.size() + 1, item + " ") == 0)
            return line.substr(item.size() + 1);
    return std::string();
}

// The first line of a run's description. The first form, "odrel-track run", counted the points'
// frames from 0; this one counts them from 1, as the command line does.
const char* const runHeading = "odrel-track run 2";
const char* const firstRunHeading = "odrel-track run";

// A run's "points" of the first form with their frames counted from 1: "80,60@0 20,20@3" is
// "80,60@1 20,20@4". A frame that is no number stays as it is, so that the run does not match.
std::string countedFromOne(const std::string& points) {
    std::istringstream words(points);
    std::string converted;
    for (std::string word; words >> word;) {
        const std::string::size_type at = word.rfind('@');
        const std::string frame = at == std::string::npos ? std::string() : word.substr(at + 1);
        if (!frame.empty() && frame.size() < 18 &&
            frame.find_first_not_of("0123456789") == std::string::npos)
            word = word.substr(0, at + 1) + std::to_string(std::stoll(frame) + 1);
        converted += (converted.empty() ? "" : " ") + word;
    }
    return converted;
}

// Whether the name is a single picture: a picture file's name that no sequence continues.
bool isSinglePicture(const std::string& fileName) {
    return VideoFileCapture::hasPictureExtension(fileName) &&
           !VideoFileCapture::isSequenceFile(fileName);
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
        project->calibration.replaceLens(CameraModel::load(line.getCamera()));
    if (StreamCapture::isUrl(line.getVideo())) {
        stream = std::make_unique<StreamCapture>(line.getVideo());
        return;
    }
    if (isSinglePicture(line.getVideo())) {
        // As the window opens a picture: the file's own channels, other depths brought to 8
        // bits by the picture's range; no video reader's buffers or colour conversion.
        Image loaded(line.getVideo(), -1);
        double lowest = 0;
        double highest = 0;
        loaded.toEightBits(lowest, highest);
        picture.emplace();
        picture->swap(loaded);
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

int TrackAnalysis::frameWidth() const {
    return picture ? picture->get().cols : source().getWidth();
}

int TrackAnalysis::frameHeight() const {
    return picture ? picture->get().rows : source().getHeight();
}

void TrackAnalysis::checkArguments() const {
    const int width = frameWidth();
    const int height = frameHeight();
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
        if (pick.frame == 1)
            continue;
        if (stream)
            throw std::invalid_argument("a stream is measured as it comes: the point can be "
                                        "picked at frame 1 only");
        if (picture)
            throw std::invalid_argument("a picture is one frame: the point can be picked at "
                                        "frame 1 only");
        if (!video->canSeek())
            throw std::invalid_argument("the video states no frame count: the point can be "
                                        "picked at frame 1 only");
        if (pick.frame > video->getFrameCount())
            throw std::invalid_argument("the video has " + std::to_string(video->getFrameCount()) +
                                        " frames (1 to " + std::to_string(video->getFrameCount()) +
                                        "): no frame " + std::to_string(pick.frame));
    }
}

long TrackAnalysis::getFramesToAnalyse() const {
    const long count = picture ? 1 : video ? video->getFrameCount() - line.getFrame() + 1 : 0;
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

    // The library's pool is bounded before its first call, so that it never starts the
    // thread that the worker takes the place of.
    const bool pipelines = isPipelined();
    std::optional<ThreadShare> threads;
    if (pipelines)
        threads.emplace();

    Image frame = firstFrame();
    frameIndex = video ? video->getFrameIndex() : -1;
    // The run's own start: a resumed run's is its first Record's.
    const boost::posix_time::ptime picked =
        resumedNewest ? (resumed.empty() ? *resumedNewest : resumed.front()).getTime()
                      : frame.getTime();
    const boost::posix_time::time_duration duration =
        boost::posix_time::microseconds(static_cast<long long>(line.getDuration() * 1e6));
    // As in the window: the frame is shown (processed) before it is clicked on.
    host->getImage().swap(frame);
    host->processImage();
    if (resumedNewest) {
        seedFromJournal();
    } else {
        host->setPoint(Point2D(line.getX(), line.getY()));
        nextPick = 1;
        addPicksOf(line.getFrame());
        framesAnalysed = 1;
    }
    noteFrame();
    // The seed and the points of its frame go into the journal as the series' start.
    if (!line.getSave().empty())
        openJournal();
    if (progress)
        progress(framesAnalysed);
    {
        // The pipeline ends before anything else reads the video again.
        std::unique_ptr<Pipelined> pipelined = pipelines ? startPipeline() : nullptr;
        pipelinedRun = pipelined != nullptr;
        FramePipeline::Frame next;
        while (!isEveryPointLost() || nextPick < line.getPoints().size() ||
               project->getTracking().isSearching()) {
            if (line.getFrames() > 0 && framesAnalysed >= line.getFrames())
                break;
            try {
                if (!takeNext(pipelined.get(), next))
                    break;
            } catch (const std::exception& error) {
                // An error of the preparation passes through, as the chain's own does.
                if (pipelined && !pipelined->pipeline.isSourceError())
                    throw;
                // The frames before the error were measured: their Records stand.
                stoppedBy = error.what();
                break;
            }
            if (line.getDuration() > 0 && next.image.getTime() - picked >= duration)
                break;
            if (!next.notice.empty())
                MessageLog::instance().write("Message", next.notice);
            takeFrame(next.image);
            // The frame before goes back to the reader, which decodes a later one into its
            // pixels: otherwise every frame costs a fresh picture and the kernel's fresh pages
            // for it. The pipeline hands it to the reader on its own thread.
            if (!pipelined && video)
                video->recycle(next.image);
            ++framesAnalysed;
            noteFrame();
            if (progress)
                progress(framesAnalysed);
        }
    }
    const std::size_t recorded = resumed.size() + recording.getCurrentSeries().size();
    finishJournal();
    if (isEveryPointLost()) {
        // Where the last of them was lost: a search for it may have run on to a later frame.
        lostAt = losses.empty() ? frameNumber() : losses.back().frame;
        if (recorded < 2) {
            // The run is over and holds nothing to keep: its journal goes too.
            if (!line.getSave().empty())
                RecordJournal::retire(RecordJournal::pathFor(line.getSave()));
            throw std::runtime_error(line.getPoints().size() == 1
                                         ? "The point was lost at frame " + std::to_string(lostAt) +
                                               ", before its first Record"
                                         : "The points were lost by frame " +
                                               std::to_string(lostAt) +
                                               ", before their first Record");
        }
    }
}

long TrackAnalysis::frameNumber() const {
    // The reader counts from 0, the window and the command line from 1; a stream's frames are
    // counted from its first.
    return video ? frameIndex + 1 : framesAnalysed;
}

void TrackAnalysis::addPicksOf(long frame) {
    const std::vector<TrackCommandLine::Pick>& points = line.getPoints();
    bool added = false;
    for (; nextPick < points.size() && points[nextPick].frame == frame; ++nextPick) {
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
            losses.push_back({point.number, frameNumber()});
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
        nextPick < line.getPoints().size() && line.getPoints()[nextPick].frame == frameNumber();
    if (picks) {
        host->processImage();
        addPicksOf(frameNumber());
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

namespace {

// The frame column of a video's CSV, as the window writes it; a stream has none.
RecordsCsv::VideoFrames framesOf(const VideoFileCapture* video) {
    RecordsCsv::VideoFrames frames;
    if (video) {
        frames.start = video->getStartTime();
        frames.perSecond = video->getFramesPerSecond();
        frames.count = video->getFrameCount();
    }
    return frames;
}

} // namespace

void TrackAnalysis::writeCsv(std::ostream& out, const RecordColumns::Form& form) const {
    const Recording& recording = project->getOutput().getRecording();
    RecordsCsv::write(out, recording.getFinishedSeries(), recording.getCurrentSeries(),
                      project->scale, project->analysis, project->calibration, form,
                      framesOf(video.get()));
}

void TrackAnalysis::saveCsv(const std::string& fileName, const RecordColumns::Form& form) const {
    const Recording& recording = project->getOutput().getRecording();
    RecordsCsv::save(fileName, recording.getFinishedSeries(), recording.getCurrentSeries(),
                     project->scale, project->analysis, project->calibration, form,
                     framesOf(video.get()));
}

void TrackAnalysis::saveProject(const std::string& fileName) {
    project->save(fileName);
    // The project holds every Record the journal does.
    if (fileName == line.getSave())
        RecordJournal::retire(RecordJournal::pathFor(fileName));
}

Image TrackAnalysis::firstFrame() {
    if (!line.getSave().empty()) {
        const std::filesystem::path file = RecordJournal::pathFor(line.getSave());
        std::error_code error;
        const bool journaled = std::filesystem::exists(file, error);
        if (line.isResumeWanted() && !journaled)
            throw std::runtime_error("There is no journal \"" + file.string() + "\" to resume");
        // The Records of an interrupted run are kept: a new run would take the journal's
        // place once it saves.
        if (!line.isResumeWanted() && journaled)
            throw std::runtime_error("The journal \"" + file.string() +
                                     "\" holds the Records of an interrupted run: --resume "
                                     "continues it, or remove it to start again");
        if (line.isResumeWanted()) {
            Image frame = resumeFrom();
            if (frame.hasData())
                return frame;
            // A journal without a Record: the run starts again, in the same journal and time.
        }
    }
    if (picture) {
        Image frame;
        frame.swap(*picture);
        picture.reset();
        return frame;
    }
    if (line.getFrame() > 1)
        video->seek(line.getFrame() - 1);
    Image frame = source().queryFrame();
    if (!frame.hasData())
        throw std::runtime_error("The video holds no frame " + std::to_string(line.getFrame()));
    return frame;
}

Image TrackAnalysis::nextFrame() {
    // A picture is its only frame.
    if (!video && !stream)
        return Image();
    return source().queryFrame();
}

bool TrackAnalysis::takeNext(Pipelined* pipelined, FramePipeline::Frame& next) {
    if (pipelined) {
        if (!pipelined->pipeline.next(next))
            return false;
        frameIndex = next.index;
        return true;
    }
    Image decoded = nextFrame();
    next.image.swap(decoded);
    if (video) {
        frameIndex = video->getFrameIndex();
        next.notice = video->getNotice();
    }
    return next.image.hasData();
}

bool TrackAnalysis::isPipelined() const {
    if (!video || cv::getNumThreads() < 2 ||
        project->getOutput().getRecording().isImageRecordingEnabled())
        return false;
    const Preparation& preparation = project->getTracking().getPreparation();
    for (int slot = 0; slot < Preparation::slots; ++slot)
        if (preparation.getFilterKey(slot) != noFilter)
            return true;
    return false;
}

TrackAnalysis::ThreadShare::ThreadShare() : all(cv::getNumThreads()) {
    // The worker is one of the threads the analysis computes on.
    cv::setNumThreads(std::max(all - 1, 1));
}

TrackAnalysis::ThreadShare::~ThreadShare() {
    cv::setNumThreads(all);
}

TrackAnalysis::Pipelined::Pipelined(VideoFileCapture& video, Tracking& tracking)
    : prepared(tracking),
      pipeline(
          [&video](FramePipeline::Frame& frame) {
              video.recycle(frame.image);
              Image decoded = video.queryFrame();
              frame.image.swap(decoded);
              frame.index = video.getFrameIndex();
              frame.notice = video.getNotice();
          },
          [&tracking](Image& image) { tracking.getPreparation().process(image); }) {}

std::unique_ptr<TrackAnalysis::Pipelined> TrackAnalysis::startPipeline() {
    return std::make_unique<Pipelined>(*video, project->getTracking());
}

std::string TrackAnalysis::describeRun(bool start) const {
    std::string run = std::string(runHeading) + "\n";
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(line.getVideo(), error);
    run += "video " + (error ? line.getVideo() : absolute.lexically_normal().string()) + "\n";
    run += "size " + std::to_string(frameWidth()) + "x" + std::to_string(frameHeight()) + "\n";
    run += "frames " + std::to_string(video ? video->getFrameCount() : 1) + "\n";
    std::string points;
    for (const TrackCommandLine::Pick& pick : line.getPoints())
        points += (points.empty() ? "" : " ") + exact(pick.x) + "," + exact(pick.y) + "@" +
                  std::to_string(pick.frame);
    run += "points " + points + "\n";
    run += std::string("every-frame ") + (line.isEveryFrame() ? "yes" : "no") + "\n";
    if (start && video)
        run += "start " + boost::posix_time::to_iso_string(video->getStartTime()) + "\n";
    return run;
}

Image TrackAnalysis::resumeFrom() {
    const std::filesystem::path file = RecordJournal::pathFor(line.getSave());
    std::optional<RecordJournalRecovery> recovery =
        RecordJournalRecovery::read(file, line.getSave());
    if (!recovery)
        throw std::runtime_error("The journal \"" + file.string() + "\" is another project's");
    if (!video || !video->canSeek())
        throw std::runtime_error("--resume needs a video that states its frame count");
    const std::string& run = recovery->getRun();
    const std::string here = describeRun(false);
    // A journal of the first form keeps resuming: its frames are read as counted from 0.
    const bool firstForm = run.substr(0, run.find('\n')) == firstRunHeading;
    for (const char* item : {"video", "size", "frames", "points", "every-frame"}) {
        const std::string theirs = firstForm && std::string(item) == "points"
                                       ? countedFromOne(itemOf(run, item))
                                       : itemOf(run, item);
        const std::string ours = itemOf(here, item);
        if (theirs != ours)
            throw std::runtime_error("The journal \"" + file.string() + "\" is of another run: " +
                                     item + " \"" + theirs + "\" there, \"" + ours + "\" here");
    }
    // The series after the first began where the run was resumed, with the newest Record of
    // the series before them.
    Recording::Series records;
    for (const Recording::Series& series : recovery->getSeries()) {
        if (!records.empty() && series.front().getTimeStamp() != records.back().getTimeStamp())
            throw std::runtime_error("The journal \"" + file.string() +
                                     "\" is of another run: its series do not follow each other");
        records.insert(records.end(), records.empty() ? series.begin() : series.begin() + 1,
                       series.end());
    }
    // The stamps go on from the same start as the run's first part.
    boost::posix_time::ptime start;
    try {
        start = boost::posix_time::from_iso_string(itemOf(run, "start"));
    } catch (const std::exception&) {
        // No time: start stays special, refused below.
    }
    if (start.is_special())
        throw std::runtime_error("The journal \"" + file.string() +
                                 "\" is of another run: it holds no start time");
    if (!video->hasStartTimeOfItsOwn())
        video->setStartTime(start);
    if (records.empty())
        return Image();
    const Record newest = records.back();
    records.pop_back();
    // The frame of the newest Record by its media time and the rate; the search around it
    // finds it exactly, since every frame's time depends on the file alone.
    const double media = (newest.getTime() - video->getStartTime()).total_microseconds() * 1e-6;
    const double guess = std::floor(media * video->getFramesPerSecond() + 0.5);
    const long near = guess > 0 && guess < video->getFrameCount() ? static_cast<long>(guess) : 0;
    video->seek(std::max(line.getFrame() - 1, near - 2));
    for (int tries = 0; tries < 5; ++tries) {
        Image frame = video->queryFrame();
        if (!frame.hasData() || frame.getTime() > newest.getTime())
            break;
        if (frame.getTime() == newest.getTime()) {
            resumed.swap(records);
            resumedNewest = newest;
            return frame;
        }
    }
    throw std::runtime_error("The journal \"" + file.string() +
                             "\" is of another run: its newest "
                             "Record (" +
                             newest.getTimeStamp() + ") is of no frame of the video");
}

void TrackAnalysis::seedFromJournal() {
    const long frame = frameNumber();
    std::vector<FollowedPoint> points;
    resumedNewest->getPoints(points);
    // The picks made by the newest Record's frame, each of which it must hold.
    const std::vector<TrackCommandLine::Pick>& picks = line.getPoints();
    std::size_t picked = 0;
    while (picked < picks.size() && picks[picked].frame <= frame)
        ++picked;
    bool all = points.size() == picked;
    for (std::size_t i = 0; all && i < points.size(); ++i)
        all = points[i].number == i + 1;
    if (!all)
        throw std::runtime_error("The run cannot be resumed: a point was lost before it was "
                                 "interrupted (its newest Record holds " +
                                 std::to_string(points.size()) + " of the " +
                                 std::to_string(picked) + " points picked by frame " +
                                 std::to_string(frame) + ")");
    host->setPoint(points.front().position);
    for (std::size_t i = 1; i < points.size(); ++i)
        host->addPoint(points[i].position);
    if (points.size() > 1)
        host->processImage();
    nextPick = picked;
    framesAnalysed = frame - line.getFrame() + 1;
}

void TrackAnalysis::openJournal() {
    const std::filesystem::path file = RecordJournal::pathFor(line.getSave());
    journal = std::make_unique<RecordJournal>(file, line.getSave(), describeRun(true));
    project->getOutput().getRecording().setJournal(journal.get());
}

void TrackAnalysis::finishJournal() {
    if (!journal)
        return;
    Recording& recording = project->getOutput().getRecording();
    recording.setJournal(nullptr);
    journal->close();
    journal.reset();
    if (!resumedNewest)
        return;
    Recording::Series whole = std::move(resumed);
    resumed.clear();
    whole.insert(whole.end(), recording.getCurrentSeries().begin(),
                 recording.getCurrentSeries().end());
    recording.reset();
    recording.recoverSeries({whole});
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
