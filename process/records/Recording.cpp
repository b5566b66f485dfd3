#include "process/records/Recording.h"

#include "geometry/Point2D.h"
#include "imaging/HighGuiWriter.h"
#include "imaging/Image.h"
#include "imaging/Serialization.h"
#include "process/MessageLog.h"
#include "process/records/RecordJournal.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace {

// A video frame reached again by a seek carries the time it had when played, up to the
// rounding of the container's time to whole microseconds; frames are far more than this apart
// at any frame rate the recording can follow.
const boost::posix_time::time_duration sameFrameTolerance = boost::posix_time::microseconds(100);

bool isAfterFrame(const boost::posix_time::ptime& time, const boost::posix_time::ptime& frame) {
    return time > frame + sameFrameTolerance;
}

} // namespace

Recording::Recording(PointSource* dataSource) : PointSource("Recording"), dataSource(dataSource) {}

Recording::~Recording() = default;

void Recording::process(Image& image) {
    // The frame's time is taken before the data source works on the frame, which may swap work
    // pictures into it.
    const boost::posix_time::ptime frameTime = image.getTime();
    jumped = jumpPending;
    jumpPending = false;
    // Nothing is followed across a jump: the points before it are no motion on this frame.
    if (jumped && dataSource)
        dataSource->reset();
    Process::process(image);
    if (jumped) {
        showRecordOf(frameTime);
        return;
    }
    // A frame of the track without a Record of its own gets one only from a point set on it.
    if (!image.hasData() || currentSeries.empty() || !dataSource || offRecord)
        return;
    dataSource->getPoints(followed);
    const bool found = std::any_of(followed.begin(), followed.end(),
                                   [](const FollowedPoint& point) { return !point.lost; });
    if (later > 0 && !frameTime.is_special())
        passRecords(frameTime, found);
    if (currentSeries.size() == later)
        return;
    // The square is an unsigned 32-bit product, as the threshold is stored.
    const double threshold2 = static_cast<double>(pixelDistThreshold * pixelDistThreshold);
    const Record& newest = newestRecord();
    bool moved = false;
    for (const FollowedPoint& point : followed) {
        if (point.lost)
            continue;
        Point2D before;
        if (!newest.findPoint(point.number, before) ||
            point.position.squaredDistance(before) > threshold2)
            moved = true;
    }
    if (!found || !moved)
        return;
    // The candidate's time is compared before a Record is made of it, so that frames that add
    // no Record format and parse no time stamps.
    const boost::posix_time::ptime now = frameTime.is_special() ? Record::now() : frameTime;
    if (!isTimeToRecord(now))
        return;
    if (later > 0)
        openRetrack();
    currentSeries.emplace(currentSeries.end() - static_cast<std::ptrdiff_t>(later), followed, now);
    if (retracking)
        ++changes.back().count;
    newestTime = now;
    if (journal)
        journal->append(newestRecord());
    if (imageRecordingEnabled)
        recordImage();
}

bool Recording::isTimeToRecord(const boost::posix_time::ptime& candidateTime) const {
    // Also refuses a frequency that is not a number.
    if (!(recordingFrequency > 0))
        throw std::runtime_error("Recording::isTimeToRecord - Invalid recording frequency");
    // 1 / frequency carries the rounding of the frequency's arithmetic and of its 16-digit text
    // in the dialog (a delay of 0.35 min gives 20.999999999999996 s, 0.125 Hz read back from
    // the dialog 7.999999999999998 s): a period that is a whole number of seconds up to such
    // rounding counts as that whole number.
    const double period = 1.0 / recordingFrequency;
    const double wholeSeconds = std::round(period);
    const bool isWhole =
        wholeSeconds >= 1 && std::abs(period - wholeSeconds) <= wholeSeconds * 1e-9;
    // Compared as a difference in seconds, so that a very long period (a tiny frequency read
    // from a project) cannot overflow the time arithmetic. A clock set back gives a negative
    // difference: nothing is recorded until it has passed the newest Record again.
    const boost::posix_time::time_duration elapsed = candidateTime - newestTime;
    const double seconds =
        static_cast<double>(elapsed.ticks()) /
        static_cast<double>(boost::posix_time::time_duration::ticks_per_second());
    if (isWhole)
        return seconds > wholeSeconds;
    // Stamps are whole microseconds: the frames of a 30 fps video are 33333 or 33334 us apart,
    // and a period of 1/30 s must take each of them.
    return seconds >= period - 1e-6;
}

void Recording::recordImage() {
    if (writerFailed)
        return;
    try {
        if (!sourceFrame)
            throw std::logic_error("Recording - No source frame");
        const Image& frame = *sourceFrame;
        // A series starts its writer with its second Record; closing a series closes its
        // writer.
        if (currentSeries.size() == 2) {
            boost::filesystem::path file =
                getImageDirectory() /
                (currentSeries.front().getWholeSecondStamp() + "." + recordingType);
            writer = std::make_unique<HighGuiWriter>(
                file.make_preferred().string(), static_cast<int>(frame.getWidth()),
                static_cast<int>(frame.getHeight()), recordingFrequency);
            // The series' first Record has no frame of its own: the video starts with this frame
            // twice, one frame per Record.
            writer->write(frame);
        }
        if (writer)
            writer->write(frame);
    } catch (const std::exception& error) {
        // A full disk or a missing directory must not end the measurement: the Records matter
        // more than the pictures. Said once, so that a long run does not repeat it every frame.
        writer.reset();
        writerFailed = true;
        MessageLog::instance().write(
            "Message",
            std::string("Recording - Image recording stopped for this series: ") + error.what());
    }
}

boost::filesystem::path Recording::getImageDirectory() const {
    if (recordingDir.is_absolute())
        return recordingDir;
    return baseDirectory / recordingDir;
}

void Recording::showRecordOf(const boost::posix_time::ptime& frameTime) {
    offRecord = false;
    later = 0;
    if (currentSeries.empty() || frameTime.is_special() || !dataSource)
        return;
    // A seek is rare: the stamps are read back here, never on the frames of a run.
    std::size_t upTo = currentSeries.size();
    while (upTo > 0 && isAfterFrame(currentSeries[upTo - 1].getTime(), frameTime))
        --upTo;
    later = currentSeries.size() - upTo;
    newestTime = upTo > 0 ? currentSeries[upTo - 1].getTime() : boost::posix_time::ptime();
    if (upTo > 0 && !isAfterFrame(frameTime, newestTime))
        followRecord(currentSeries[upTo - 1]);
    else
        offRecord = true;
}

void Recording::followRecord(const Record& record) {
    std::vector<FollowedPoint> points;
    record.getPoints(points);
    if (points.empty())
        return;
    // The data source numbers its points in the order they are added: numbers the Record does
    // not hold are added and taken away again, so that every point keeps its number.
    std::size_t next = 0;
    for (unsigned number = 1; number <= points.back().number; ++number) {
        const bool held = points[next].number == number;
        const Point2D& at = points[next].position;
        if (number == 1)
            dataSource->setPoint(at);
        else
            dataSource->addPoint(at);
        if (held)
            ++next;
        else
            dataSource->removePoint(number);
    }
}

void Recording::passRecords(const boost::posix_time::ptime& frameTime, bool replacing) {
    while (later > 0) {
        const auto ahead = currentSeries.end() - static_cast<std::ptrdiff_t>(later);
        if (isAfterFrame(ahead->getTime(), frameTime))
            return;
        if (replacing) {
            openRetrack();
            changes.back().replaced.push_back(std::move(*ahead));
            currentSeries.erase(ahead);
        }
        --later;
    }
}

void Recording::openRetrack() {
    if (retracking)
        return;
    keepChange(currentSeries.size() - later, Series(), 0);
    retracking = true;
    // The journal holds the track up to here as a series of its own; the new Records follow
    // it as they come.
    if (journal) {
        journal->finishSeries();
        journal->startSeries();
        for (std::size_t i = 0; i < changes.back().at; ++i)
            journal->append(currentSeries[i]);
    }
}

void Recording::closeRetrack() {
    if (!retracking)
        return;
    retracking = false;
    if (journal)
        for (std::size_t i = currentSeries.size() - later; i < currentSeries.size(); ++i)
            journal->append(currentSeries[i]);
}

void Recording::keepChange(std::size_t at, Series replaced, std::size_t count) {
    if (changes.size() >= undoDepth)
        changes.erase(changes.begin());
    changes.push_back(Change{at, std::move(replaced), count});
}

void Recording::journalWhole() {
    if (!journal)
        return;
    journal->finishSeries();
    journal->startSeries();
    for (const Record& record : currentSeries)
        journal->append(record);
}

void Recording::seekSeries() {
    closeRetrack();
    jumpPending = true;
}

bool Recording::undo() {
    closeRetrack();
    if (changes.empty())
        return false;
    Change change = std::move(changes.back());
    changes.pop_back();
    const auto at = currentSeries.begin() + static_cast<std::ptrdiff_t>(change.at);
    currentSeries.erase(at, at + static_cast<std::ptrdiff_t>(change.count));
    currentSeries.insert(currentSeries.begin() + static_cast<std::ptrdiff_t>(change.at),
                         std::make_move_iterator(change.replaced.begin()),
                         std::make_move_iterator(change.replaced.end()));
    // Where the frame at hand lies in the changed series is found again by the jump that shows
    // it.
    later = 0;
    if (!currentSeries.empty())
        newestTime = currentSeries.back().getTime();
    journalWhole();
    return true;
}

bool Recording::getPoint(Point2D& point) const {
    if (currentSeries.size() == later ||
        currentSeries[currentSeries.size() - later - 1].getFirstNumber() == 0)
        return false;
    const Point2D& newest = currentSeries[currentSeries.size() - later - 1].getPoint();
    point.setX(newest.getX());
    point.setY(newest.getY());
    return true;
}

void Recording::setPoint(const Point2D& point) {
    if (!dataSource)
        return;
    closeSeries();
    newestTime = Record::now();
    if (sourceFrame && sourceFrame->hasTime())
        newestTime = sourceFrame->getTime();
    currentSeries.emplace_back(point, newestTime);
    if (journal) {
        journal->startSeries();
        journal->append(currentSeries.back());
    }
    dataSource->setPoint(point);
}

void Recording::journalNewest() {
    if (journal)
        journal->append(currentSeries.back());
}

void Recording::setJournal(RecordJournal* newJournal) {
    journal = newJournal;
    if (!journal || currentSeries.empty())
        return;
    journal->startSeries();
    for (const Record& record : currentSeries)
        journal->append(record);
}

void Recording::recoverSeries(const SeriesList& recovered) {
    // The finished series that came from this list: a later series of the same first stamp is
    // the same track written again after a re-track or a correction, and takes its place.
    std::vector<std::size_t> taken;
    for (const Series& series : recovered) {
        if (series.size() < 2)
            continue;
        const std::string& first = series.front().getTimeStamp();
        auto same = std::find_if(
            finishedSeries.begin(), finishedSeries.end(),
            [&first](const Series& finished) { return finished.front().getTimeStamp() == first; });
        const std::size_t at = static_cast<std::size_t>(same - finishedSeries.begin());
        if (same == finishedSeries.end()) {
            taken.push_back(at);
            finishedSeries.push_back(series);
        } else if (same->size() < series.size() ||
                   std::find(taken.begin(), taken.end(), at) != taken.end()) {
            taken.push_back(at);
            *same = series;
        }
    }
}

void Recording::getPoints(std::vector<FollowedPoint>& points) const {
    if (dataSource)
        dataSource->getPoints(points);
    else
        points.clear();
}

bool Recording::isAtNewestRecord() const {
    if (currentSeries.size() == later || offRecord)
        return false;
    return currentSeries.size() == 1 || (sourceFrame && sourceFrame->hasTime() &&
                                         !isAfterFrame(sourceFrame->getTime(), newestTime) &&
                                         !isAfterFrame(newestTime, sourceFrame->getTime()));
}

void Recording::journalChanged() {
    if (!journal)
        return;
    // Only the series' last Record can be replaced in the journal in place.
    if (later == 0)
        journal->replaceNewest(currentSeries.back());
    else
        journalWhole();
}

unsigned Recording::addPoint(const Point2D& point) {
    if (!dataSource)
        return 0;
    if (currentSeries.empty()) {
        setPoint(point);
        return 1;
    }
    const unsigned number = dataSource->addPoint(point);
    if (offRecord && sourceFrame && sourceFrame->hasTime()) {
        // A point set up on a frame of the track that has no Record starts one there.
        closeRetrack();
        offRecord = false;
        newestTime = sourceFrame->getTime();
        const std::vector<FollowedPoint> seed{
            {number, point, false, std::numeric_limits<double>::quiet_NaN()}};
        currentSeries.emplace(currentSeries.end() - static_cast<std::ptrdiff_t>(later), seed,
                              newestTime);
        if (journal)
            journalWhole();
    } else if (isAtNewestRecord()) {
        newestRecord().setPoint(number, point);
        journalChanged();
    }
    return number;
}

void Recording::removePoint(unsigned number) {
    if (!dataSource)
        return;
    dataSource->removePoint(number);
    if (isAtNewestRecord()) {
        newestRecord().removePoint(number);
        journalChanged();
    }
}

void Recording::movePoint(unsigned number, const Point2D& point) {
    if (!dataSource)
        return;
    std::vector<FollowedPoint> points;
    dataSource->getPoints(points);
    const bool followedNumber =
        std::any_of(points.begin(), points.end(),
                    [number](const FollowedPoint& followed) { return followed.number == number; });
    if (!followedNumber)
        return;
    dataSource->movePoint(number, point);
    if (isAtNewestRecord()) {
        // A correction of the frame's Record can be taken back; tracking goes on from it.
        closeRetrack();
        keepChange(currentSeries.size() - later - 1, Series{newestRecord()}, 1);
        newestRecord().setPoint(number, point);
        journalChanged();
    }
}

void Recording::endSeries() {
    closeSeries();
    if (dataSource)
        dataSource->reset();
}

void Recording::reset() {
    if (journal && !currentSeries.empty())
        journal->finishSeries();
    forgetTrack();
    currentSeries.clear();
    finishedSeries.clear();
    writer.reset();
    writerFailed = false;
}

unsigned Recording::getRecordCount() const {
    return currentSeries.size() >= 2 ? static_cast<unsigned>(currentSeries.size()) : 0;
}

void Recording::closeSeries() {
    closeRetrack();
    if (journal && !currentSeries.empty())
        journal->finishSeries();
    if (currentSeries.size() >= 2)
        finishedSeries.push_back(std::move(currentSeries));
    currentSeries.clear();
    forgetTrack();
    // Closing the writer completes the series' files; a later series gets a writer of its own.
    writer.reset();
    writerFailed = false;
}

void Recording::forgetTrack() {
    later = 0;
    jumpPending = false;
    jumped = false;
    offRecord = false;
    retracking = false;
    changes.clear();
}

void Recording::setRecordingType(const std::string& type) {
    if (!isPlainFileType(type))
        throw std::domain_error("Recording::setRecordingType - Invalid recording type");
    recordingType = type;
}

bool Recording::isPlainFileType(const std::string& type) {
    if (type.empty())
        return false;
    for (const char c : type)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

template <class Archive> void Recording::serialize(Archive& archive, unsigned) {
    using boost::serialization::make_nvp;
    archive& make_nvp("PointSource", boost::serialization::base_object<PointSource>(*this));
    archive& make_nvp("DataSource", dataSource);
    if constexpr (Archive::is_saving::value) {
        // The series in progress is stored as it stands and goes on: a save in the middle of a
        // run must not end the run. It is stored in the place it takes once it is finished, so
        // that a later save stores the same series again, longer, and never twice.
        if (currentSeries.size() >= 2) {
            SeriesList stored(finishedSeries);
            stored.push_back(currentSeries);
            archive << make_nvp("Records", stored);
        } else {
            archive << make_nvp("Records", finishedSeries);
        }
    } else {
        archive >> make_nvp("Records", finishedSeries);
    }
    rangedNvp(archive, Settings::imageRecordingEnabled, imageRecordingEnabled);
    rangedNvp(archive, Settings::pixelDistThreshold, pixelDistThreshold);
    rangedNvp(archive, Settings::recordingFrequency, recordingFrequency);
    if constexpr (Archive::is_saving::value) {
        const std::string directory = recordingDir.string();
        archive& make_nvp("RecordingType", recordingType);
        archive& make_nvp("RecordingDir", directory);
    } else {
        // The type becomes part of file names: a project must not lead them elsewhere.
        std::string type;
        archive& make_nvp("RecordingType", type);
        if (!isPlainFileType(type))
            throw std::runtime_error("Recording::serialize - Invalid recording type");
        recordingType = type;
        std::string directory;
        archive& make_nvp("RecordingDir", directory);
        recordingDir = directory;
    }
}

ODREL_SERIALIZE_INSTANCES(Recording);
