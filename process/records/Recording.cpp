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
#include <stdexcept>

Recording::Recording(PointSource* dataSource) : PointSource("Recording"), dataSource(dataSource) {}

Recording::~Recording() = default;

void Recording::process(Image& image) {
    // The frame's time is taken before the data source works on the frame, which may swap work
    // pictures into it.
    const boost::posix_time::ptime frameTime = image.getTime();
    Process::process(image);
    if (!image.hasData() || currentSeries.empty() || !dataSource)
        return;
    dataSource->getPoints(followed);
    // The square is an unsigned 32-bit product, as the threshold is stored.
    const double threshold2 = static_cast<double>(pixelDistThreshold * pixelDistThreshold);
    const Record& newest = currentSeries.back();
    bool found = false;
    bool moved = false;
    for (const FollowedPoint& point : followed) {
        if (point.lost)
            continue;
        found = true;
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
    currentSeries.emplace_back(followed, now);
    newestTime = now;
    journalNewest();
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

bool Recording::getPoint(Point2D& point) const {
    if (currentSeries.empty() || currentSeries.back().getFirstNumber() == 0)
        return false;
    const Point2D& newest = currentSeries.back().getPoint();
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
    for (const Series& series : recovered) {
        if (series.size() < 2)
            continue;
        const std::string& first = series.front().getTimeStamp();
        auto same = std::find_if(
            finishedSeries.begin(), finishedSeries.end(),
            [&first](const Series& finished) { return finished.front().getTimeStamp() == first; });
        if (same == finishedSeries.end())
            finishedSeries.push_back(series);
        else if (same->size() < series.size())
            *same = series;
    }
}

void Recording::getPoints(std::vector<FollowedPoint>& points) const {
    if (dataSource)
        dataSource->getPoints(points);
    else
        points.clear();
}

bool Recording::isAtNewestRecord() const {
    if (currentSeries.empty())
        return false;
    return currentSeries.size() == 1 ||
           (sourceFrame && sourceFrame->hasTime() && sourceFrame->getTime() == newestTime);
}

unsigned Recording::addPoint(const Point2D& point) {
    if (!dataSource)
        return 0;
    if (currentSeries.empty()) {
        setPoint(point);
        return 1;
    }
    const unsigned number = dataSource->addPoint(point);
    if (isAtNewestRecord()) {
        currentSeries.back().setPoint(number, point);
        if (journal)
            journal->replaceNewest(currentSeries.back());
    }
    return number;
}

void Recording::removePoint(unsigned number) {
    if (!dataSource)
        return;
    dataSource->removePoint(number);
    if (isAtNewestRecord()) {
        currentSeries.back().removePoint(number);
        if (journal)
            journal->replaceNewest(currentSeries.back());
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
        currentSeries.back().setPoint(number, point);
        if (journal)
            journal->replaceNewest(currentSeries.back());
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
    currentSeries.clear();
    finishedSeries.clear();
    writer.reset();
    writerFailed = false;
}

unsigned Recording::getRecordCount() const {
    return currentSeries.size() >= 2 ? static_cast<unsigned>(currentSeries.size()) : 0;
}

void Recording::closeSeries() {
    if (journal && !currentSeries.empty())
        journal->finishSeries();
    if (currentSeries.size() >= 2)
        finishedSeries.push_back(std::move(currentSeries));
    currentSeries.clear();
    // Closing the writer completes the series' files; a later series gets a writer of its own.
    writer.reset();
    writerFailed = false;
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
