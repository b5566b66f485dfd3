#pragma once

#include "process/PointSource.h"
#include "process/Setting.h"
#include "process/records/Record.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RecordJournal;
class Writer;

// Records the points of its data source in time-stamped series. A Record of the points found is
// added to the series in progress when one of them has moved farther than the pixel threshold
// since the newest Record (or is not held in it) and the recording period (1 / frequency) has
// passed since it. Times are those of the frames:
// a frame that carries a time (a video frame: the start of playback plus its media time; a
// camera frame: its capture time) stamps its Record with it, so that slow or fast processing
// never changes the stamps; a frame without one (a still picture) takes Record::now(). A
// period that is a whole number of seconds (up to the rounding of the frequency's arithmetic)
// must be exceeded, as with a clock of whole seconds: 1 Hz records when more than 1 s has
// passed. Any other period must be reached, to the microsecond of the stamps: 25 Hz on a 25 fps
// video records every frame, 2 Hz every 0.5 s.
// setPoint closes the series in progress and starts a new one; a closed series of two or more
// Records is kept in the finished series, a shorter one is dropped.
//
// A video's series is a track, one Record per frame at most, in the order of the frames' times.
// A jump in the frames (seekSeries: a seek, a step back) keeps the series: the frame shown next
// sets the data source's points from its own Record (the one of the frame's time), or follows
// nothing when the frame has none. From there the frames that follow track anew: a frame passed
// drops the Records of the series up to its time that lay ahead, and its new Record, when the
// threshold and the period give one, takes their place; the Records before the frame stay. The
// last few such re-tracks and corrections of a frame's Record (movePoint) can be taken back
// (undo).
//
// With image recording on, every Record of a series from the second on writes the source frame
// (setSourceFrame: the frame as it came from its source, before the chain changed it) to the
// series' writer: in the recording directory (a relative one is taken from
// the base directory, the project file's), named after the series' first time stamp and the
// recording type (see HighGuiWriter). The writer belongs to its series and is closed with it. A
// writer that fails ends image recording for its series only: the failure is written once to
// the message log as a "Message", and the Records and the chain go on.
class Recording : public PointSource {
public:
    using Series = std::vector<Record>;
    using SeriesList = std::vector<Series>;

    // The stage's settings, each described once. The dialog shows the frequency as the delay
    // between two Records, (1/60) / frequency minutes: its label, tooltips and step are the
    // delay's, and its slider runs from the delay of the highest frequency to that of the
    // lowest. The pixel threshold's row is the "[px]" field under the threshold in length units.
    struct Settings {
        static constexpr Setting imageRecordingEnabled{Setting::Kind::Switch,
                                                       "Recording",
                                                       "ImageRecordingEnabled",
                                                       0,
                                                       0,
                                                       1,
                                                       nullptr,
                                                       "Record Images ",
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       1,
                                                       1};
        // Squared in 32 bits when frames are compared.
        static constexpr Setting pixelDistThreshold{Setting::Kind::Count,
                                                    "Recording",
                                                    "TresholdPixelDist2D",
                                                    0,
                                                    0,
                                                    65535,
                                                    "Recording - Threshold out of range",
                                                    "[px]",
                                                    "0 to 65535 px: the same threshold in pixels",
                                                    nullptr,
                                                    "0 to 65535 px",
                                                    1,
                                                    1};
        static constexpr Setting recordingFrequency{
            Setting::Kind::Number,
            "Recording",
            "RecordingFrequency",
            1.0 / 30,
            1e-9,
            1000,
            "Recording - Frequency out of range",
            "Delay [min]",
            "1/60000 to 16666666.67 min: the time between two Records, at least",
            nullptr,
            "1/60000 to 16666666.67 min",
            1,
            1};
        static constexpr const Setting* all[] = {&imageRecordingEnabled, &pixelDistThreshold,
                                                 &recordingFrequency};
    };

    // dataSource is not owned and may be null.
    explicit Recording(PointSource* dataSource = nullptr);
    ~Recording() override;

    const Process* getNext() const override { return dataSource; }
    Process* getNext() override { return dataSource; }
    void setDataSource(PointSource* source) { dataSource = source; }
    const PointSource* getDataSource() const { return dataSource; }
    // The frame the chain is run on, as it came from its source, which whoever runs the chain
    // holds: recorded pictures are made of it, and a pick takes its time. Not owned; it must
    // outlive its use here. Null (the default) for none: a pick then takes Record::now(), and
    // image recording stops for the series with a "Message".
    void setSourceFrame(const Image* frame) { sourceFrame = frame; }
    // After the data source has processed the image, may add a Record (see above). Throws
    // std::runtime_error "Recording::isTimeToRecord - Invalid recording frequency" when the
    // point has moved and the frequency is not above 0.
    void process(Image& image) override;
    // The newest Record's point (its lowest-numbered one) of the series in progress.
    bool getPoint(Point2D& point) const override;
    // The data source's points.
    void getPoints(std::vector<FollowedPoint>& points) const override;
    // The data source follows the point too. When the newest Record is of the frame at hand (the
    // seed of the pick, or a Record with the source frame's time), it holds the new point as
    // well, so that points set up on a paused frame start together. Without a series in
    // progress the point is picked as setPoint picks it, as P1.
    unsigned addPoint(const Point2D& point) override;
    // The data source stops following the point; the newest Record of the frame at hand drops
    // it.
    void removePoint(unsigned number) override;
    // The data source picks the point again there; the newest Record of the frame at hand holds
    // it there, so that a point dragged on a paused frame corrects that frame's Record.
    void movePoint(unsigned number, const Point2D& point) override;
    // Closes the series in progress and starts a new one at point, then seeds the data source.
    // The seed is stamped with the time of the source frame, or Record::now() when that frame
    // has none (or none is set). Does nothing without a data source.
    void setPoint(const Point2D& point) override;
    // Closes the series in progress (kept when it holds two or more Records) and empties the
    // data source, so that nothing is followed until the next setPoint: for a new source, whose
    // frames are no motion to follow from the last ones.
    void endSeries();
    // A jump in the frames of a video: the series stays, nothing is followed across the jump,
    // and the next frame processed shows its own Record's points (see above). A re-track in
    // progress ends.
    void seekSeries();
    // Whether the frame processed last came after seekSeries; its points, when it had a Record,
    // are those the data source follows now, which the program runs the frame through the chain
    // again with, as after a pick, so that tracking starts on that frame.
    bool wasJump() const { return jumped; }
    // Whether the frame reached by the last jump has no Record of its own, and no point has been
    // set on it since: nothing is recorded on the frames from there until one is.
    bool isOffRecord() const { return offRecord; }
    // The number of Records of the series in progress up to the frame at hand, its own one
    // included: all of them, but after a jump back.
    std::size_t getRecordsUpToFrame() const { return currentSeries.size() - later; }
    // Takes back the newest change kept for undo: the Records a re-track replaced come back in
    // place of those it made, a corrected Record comes back as it was. False when none is kept.
    // The data source is left as it is: a seekSeries shows the frame's Records again.
    bool undo();
    // How many changes undo can take back; the oldest are forgotten beyond undoDepth.
    std::size_t getUndoCount() const { return changes.size(); }
    static constexpr std::size_t undoDepth = 20;
    // Forgets the series in progress and the finished series; keeps the settings.
    void reset() override;
    // Adds a Record of point at time to the series in progress, whatever the threshold and the
    // period (for an analysis that records every frame; no picture is recorded for it). Does
    // nothing when no series is in progress.
    void addRecord(const Point2D& point, const boost::posix_time::ptime& time) {
        if (currentSeries.empty())
            return;
        currentSeries.emplace_back(point, time);
        newestTime = time;
        journalNewest();
    }
    // The same for the points that are not lost.
    void addRecord(const std::vector<FollowedPoint>& points, const boost::posix_time::ptime& time) {
        if (currentSeries.empty())
            return;
        currentSeries.emplace_back(points, time);
        newestTime = time;
        journalNewest();
    }

    // Journals the Records from now on (not owned; null, the default, for none): a new series
    // starts a series in the journal with its seed, every Record added is appended, a change of
    // the newest Record replaces it there and a closed or forgotten series is finished there.
    // The series in progress, when there is one, goes into the journal at once as a series of
    // its own, so that the journal holds all of it.
    void setJournal(RecordJournal* journal);
    // Adds series recovered from a journal to the finished series: a series of two Records or
    // more whose first stamp no finished series has is added; one that is longer than the
    // finished series of its first stamp, or comes later in recovered than the series that
    // made it (a track written again), takes that series' place; any other is left out.
    void recoverSeries(const SeriesList& recovered);

    // Records in the series in progress when it holds two or more, otherwise 0.
    unsigned getRecordCount() const;
    const Series& getCurrentSeries() const { return currentSeries; }
    const SeriesList& getFinishedSeries() const { return finishedSeries; }

    // The setters throw std::invalid_argument with the setting's range error outside its range
    // (Settings).
    std::uint32_t getPixelDistThreshold() const { return pixelDistThreshold; }
    void setPixelDistThreshold(std::uint32_t pixels) {
        pixelDistThreshold = Settings::pixelDistThreshold.checked(pixels);
    }
    double getRecordingFrequency() const { return recordingFrequency; }
    void setRecordingFrequency(double frequency) {
        recordingFrequency = Settings::recordingFrequency.checked(frequency);
    }
    bool isImageRecordingEnabled() const { return imageRecordingEnabled; }
    void setImageRecordingEnabled(bool enabled) { imageRecordingEnabled = enabled; }
    // The directory path's text; set unchanged.
    std::string getRecordingDir() const { return recordingDir.string(); }
    void setRecordingDir(const std::string& directory) { recordingDir = directory; }
    // The directory a relative recording directory lies in; "." (the working directory) until
    // set.
    void setBaseDirectory(const std::string& directory) { baseDirectory = directory; }
    // Where the series' files go: the recording directory, below the base directory when it is
    // relative.
    boost::filesystem::path getImageDirectory() const;
    const std::string& getRecordingType() const { return recordingType; }
    // The extension of the recorded files, without the dot; std::domain_error
    // "Recording::setRecordingType - Invalid recording type" unless isPlainFileType.
    void setRecordingType(const std::string& type);

    // True for a non-empty text of ASCII letters and digits only: a type can never lead a file
    // name out of the recording directory.
    static bool isPlainFileType(const std::string& type);

    // Persistent form: "PointSource", "DataSource" (polymorphic pointer, may be null),
    // "Records" (the finished series, then the one in progress as it stands when it holds two
    // or more Records), "ImageRecordingEnabled", "TresholdPixelDist2D", "RecordingFrequency",
    // "RecordingType", "RecordingDir". Saving changes nothing: the series in progress goes on
    // and a later save stores it, longer, once. Loading refuses a "RecordingType" that is not a
    // plain file type with std::runtime_error "Recording::serialize - Invalid recording type",
    // and a number outside its range (rangedNvp: a threshold above 65535 px, whose square
    // must fit 32 bits; a frequency below 1e-9 or above 1000 Hz) with "Recording::serialize -
    // <item> out of range".
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    // Whether a candidate taken at that time comes late enough after the newest Record.
    bool isTimeToRecord(const boost::posix_time::ptime& candidateTime) const;
    // Keeps the series in progress when it holds two or more Records, empties it and closes
    // its writer.
    void closeSeries();
    void recordImage();
    // Whether the newest Record of the series in progress up to the frame at hand is of that
    // frame.
    bool isAtNewestRecord() const;
    // The newest Record up to the frame at hand; only with one.
    Record& newestRecord() { return currentSeries[currentSeries.size() - later - 1]; }
    // After a jump, the frame's own Record's points become the data source's.
    void showRecordOf(const boost::posix_time::ptime& frameTime);
    void followRecord(const Record& record);
    // Frame by frame, the Records ahead of the frame at hand that it has passed are left behind:
    // dropped into the re-track's change when points are followed, kept otherwise.
    void passRecords(const boost::posix_time::ptime& frameTime, bool replacing);
    // Starts the change of a re-track at the frame at hand, unless one is open; only when
    // Records lie ahead.
    void openRetrack();
    // Ends an open re-track: the journal gets the Records ahead that it did not pass.
    void closeRetrack();
    void keepChange(std::size_t at, Series replaced, std::size_t count);
    // Writes the whole series in progress to the journal as a series of its own.
    void journalWhole();
    // Tells the journal that the newest Record up to the frame at hand changed.
    void journalChanged();
    // Forgets where the frame at hand lies in the track and the changes kept for undo.
    void forgetTrack();
    // Appends the newest Record of the series in progress to the journal, if there is one.
    void journalNewest();

    PointSource* dataSource;
    const Image* sourceFrame = nullptr;
    SeriesList finishedSeries;
    bool imageRecordingEnabled = Settings::imageRecordingEnabled.byDefault != 0;
    std::uint32_t pixelDistThreshold =
        static_cast<std::uint32_t>(Settings::pixelDistThreshold.byDefault);
    double recordingFrequency = Settings::recordingFrequency.byDefault;
    boost::filesystem::path recordingDir = ".";
    boost::filesystem::path baseDirectory = ".";
    std::string recordingType = "jpg";
    Series currentSeries;
    // The time of the newest Record of currentSeries, kept so that frames need not parse it.
    boost::posix_time::ptime newestTime;
    // The data source's points of the frame, kept from frame to frame.
    std::vector<FollowedPoint> followed;
    std::unique_ptr<Writer> writer;
    RecordJournal* journal = nullptr;
    // Set when the series' writer failed: the rest of the series records no images.
    bool writerFailed = false;

    // A change undo takes back: count Records from index at replaced Records that were there.
    struct Change {
        std::size_t at;
        Series replaced;
        std::size_t count;
    };
    // The Records of currentSeries that lie ahead of the frame at hand (after a jump back).
    std::size_t later = 0;
    bool jumpPending = false;
    bool jumped = false;
    // After a jump to a frame without a Record of its own: a point added there seeds one.
    bool offRecord = false;
    // Whether changes.back() is a re-track still going on.
    bool retracking = false;
    std::vector<Change> changes;
};
