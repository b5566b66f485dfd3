#pragma once

#include "app/Project.h"
#include "app/TrackCommandLine.h"
#include "app/TrackHost.h"
#include "imaging/StreamCapture.h"
#include "imaging/VideoFileCapture.h"
#include "process/FollowedPoint.h"
#include "process/FramePipeline.h"
#include "process/records/Record.h"
#include "process/records/RecordColumns.h"
#include "process/records/RecordJournal.h"
#include "process/records/Recording.h"
#include "process/tracking/Tracking.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// One video analysed as the window analyses it when the points are clicked on the frame shown
// after a jump to P1's frame and the video then plays to its end: the frame is processed, P1
// picked on it and the points of the same frame added (which processes it again), and every
// following frame goes through the chain, back to back, stamped with the video's own time (the
// start of the analysis in whole seconds plus the frame's media time, or a sequence's own
// start); a point of a later frame is added when the analysis reaches its frame, as a click
// there would. Decoding runs ahead on the video's own thread. The analysis ends early when every
// point is lost, none is still to be picked and none is searched for again (re-acquisition, which
// --no-reacquire turns off): no later frame can add a Record. The command
// line's measures, derivatives, window and order are set in the project's Analysis, and its lens
// model (--camera) in the project's calibration, where the CSV and the saved project take them
// from. A stream (the command line names an address) is
// measured as it comes, in the time each frame came, from its first frame on; --frames and
// --duration end the analysis of either. A single picture (a picture file's name that is no
// numbered sequence's) is read as the window opens it (Image, brought to 8 bits by its range):
// one frame, picked and processed.
//
// A video whose frames are prepared (a filter slot selects another filter than "No Filter") and
// of which no pictures are recorded is analysed in a pipeline when the imaging library may use
// N >= 2 threads (cv::getNumThreads(), as --threads set it): after the pick's frame, a worker
// thread (FramePipeline) decodes and prepares the next frame whole while this thread tracks and
// records the one before; the worker is one of the N, and the library's pool gets the other
// N - 1 (at least 1) for the whole run, from before its first frame, so that the pool never
// starts the thread whose place the worker takes. The worker prepares the whole frame, where
// the run frame after frame prepares only the part the tracker reads: it pays where preparing
// costs, and not where decoding alone sets the pace. The Records are those of the frames analysed
// in turn, to the bit: the tracker reads the same prepared pixels, and the frames of a pick are
// processed twice as there. While the pipeline runs, only its worker touches the Preparation stage
// and the video.
//
// With --save the Records go to the journal of the project to be saved (RecordJournal, at
// RecordJournal::pathFor of --save's name) from the pick on, as the window journals them, with
// the run's video, frame size and count, points (their frames counted from 1), --every-frame and
// the video's start time; saveProject retires it once the project is written. A journal of the
// first form ("odrel-track run" alone on its first line) counted the frames from 0: it is read
// so, and resumes as before. With --resume the run that journal holds goes on: its series make
// one series (each later one starts with the newest Record of the one before it), the video is
// taken to the frame of the newest Record with the run's start time, the points are picked there
// where that Record holds them and the analysis goes on with the next frame; at the end the
// journaled Records and the new ones make one series, as an uninterrupted run gives. The tracker
// starts afresh at that frame (its key frame and its cluster's random points are that frame's),
// so the positions after it can differ from an uninterrupted run's by the tracker's own noise.
class TrackAnalysis {
public:
    // Called after each frame with the frames done so far.
    using Progress = std::function<void(long done)>;

    // Loads the set-up (the command line's project, else Odrel.xml in the working directory
    // when there is one, else the default project), the lens model of --camera, and opens the
    // video. Errors of all three pass through (std::runtime_error: CameraModel::load's texts for
    // the lens model); a named project that does not exist or has a name of no kind
    // throws std::runtime_error "Cannot read the project \"<name>\": no such file, or a name
    // without .xml, .txt or .bin".
    explicit TrackAnalysis(const TrackCommandLine& line);
    ~TrackAnalysis();
    TrackAnalysis(const TrackAnalysis&) = delete;
    TrackAnalysis& operator=(const TrackAnalysis&) = delete;

    // A point that was lost: its number and the frame (counted from 1) where it was.
    struct Loss {
        unsigned number;
        long frame;
    };

    // Checks the command line against the video: every point must lie inside the frame and its
    // frame within the video (a video that states no frame count, and a stream, allow frame 1
    // only). std::invalid_argument with a text that says which and why.
    void checkArguments() const;
    // The frames from the pick to the end as the video states them, at most --frames; 0 when
    // neither tells a count.
    long getFramesToAnalyse() const;
    // The video's frame rate; 0 for a stream.
    double getFramesPerSecond() const { return video ? video->getFramesPerSecond() : 0.0; }

    // Seeks to the frame of the pick and analyses to the end. With --save, a journal left
    // beside the project by an interrupted run is refused without --resume (std::runtime_error
    // "The journal \"<file>\" holds the Records of an interrupted run: --resume continues it,
    // or remove it to start again"); with --resume a missing one is refused ("There is no
    // journal \"<file>\" to resume"), and so is one of another run ("The journal \"<file>\" is
    // of another run: <item> \"<theirs>\" there, \"<ours>\" here"), one whose newest Record is of
    // no frame of the video, or one whose newest Record lacks a point picked by then (a point lost
    // before the interruption). A decoding error of the pick's frame passes through; one after it
    // (a frame size that changes, say) ends the analysis there, the Records before it kept
    // (getStoppedBy). The reader's notices (a gap in a picture sequence) go to the message log as a
    // "Message". std::runtime_error "The point was lost at frame <n>, before its first Record" when
    // the series holds nothing but the seed when the point is lost; with several points "The points
    // were lost by frame <n>, before their first Record" when the last of them is.
    void run(const Progress& progress);
    // The frames processed, the pick's frame counted once.
    long getFramesAnalysed() const { return framesAnalysed; }
    // The frame (counted from 1) where the point was lost, or the last of several; -1 when one
    // was still followed at the end.
    long getLostAt() const { return lostAt; }
    // The points lost during the analysis, in the order they were lost; a point found again and
    // lost again is there again.
    const std::vector<Loss>& getLosses() const { return losses; }
    // The frames analysed in which at least one point was lost, and those in which a lost point
    // was found again.
    long getFramesLost() const { return framesLost; }
    long getFramesFoundAgain() const { return framesFoundAgain; }
    // Whether the run went through the pipeline (see above).
    bool wasPipelined() const { return pipelinedRun; }
    // The error that ended the analysis before the end of the video; empty when none did.
    const std::string& getStoppedBy() const { return stoppedBy; }
    // The Records of the series as CSV (RecordsCsv).
    void writeCsv(std::ostream& out, const RecordColumns::Form& form = RecordColumns::Form()) const;
    // The same written safely to a file (RecordsCsv::save).
    void saveCsv(const std::string& fileName,
                 const RecordColumns::Form& form = RecordColumns::Form()) const;
    // Saves the project with its Records (Project::save), with its own recording settings, and
    // retires the run's journal, which the project then holds.
    void saveProject(const std::string& fileName);
    // The number of Records the CSV holds.
    std::size_t getRecordCount() const;
    Project& getProject() { return *project; }

private:
    // Leaves the imaging library one thread fewer (at least one) while it lives, for the
    // pipeline's worker.
    struct ThreadShare {
        ThreadShare();
        ~ThreadShare();
        ThreadShare(const ThreadShare&) = delete;
        ThreadShare& operator=(const ThreadShare&) = delete;
        int all;
    };
    // The pipeline of a run, and the tracking stage taking its prepared frames meanwhile.
    struct Pipelined {
        Pipelined(VideoFileCapture& video, Tracking& tracking);

        // In this order, so that the worker starts last and is joined first.
        Tracking::PreparedFrames prepared;
        FramePipeline pipeline;
    };

    // Swaps the frame into the host and runs the chain on it; frame then holds the host's frame
    // before, which the caller gives back to the reader.
    void takeFrame(Image& frame);
    // Whether the run goes through a pipeline (see above).
    bool isPipelined() const;
    std::unique_ptr<Pipelined> startPipeline();
    // The next frame from the pipeline, or else from the source, with its index and notice;
    // false at the end. The source's errors (and the pipeline's preparation's) pass through.
    bool takeNext(Pipelined* pipelined, FramePipeline::Frame& next);
    // The first frame of the analysis: the pick's, or for --resume the newest journaled
    // Record's (resumeFrom).
    Image firstFrame();
    // The next frame of the source; empty at its end.
    Image nextFrame();
    int frameWidth() const;
    int frameHeight() const;
    // The run as its journal tells it: the first line "odrel-track run 2", then one
    // "item value" a line, the points' frames counted from 1; start false leaves out the start
    // time, which a resumed run takes from its journal.
    std::string describeRun(bool start) const;
    // Reads the journal to resume, checks it is this run's and takes the video to the frame of
    // its newest Record; returns that frame.
    Image resumeFrom();
    // Picks the points of the newest journaled Record on the current frame.
    void seedFromJournal();
    void openJournal();
    // Closes the journal after everything is committed; with --resume, makes the journaled
    // Records and the new ones one finished series.
    void finishJournal();
    Capture& source() const;
    // Adds the points still to be picked whose frame is this one, then processes it again.
    void addPicksOf(long frame);
    // Whether points are followed and all of them are lost.
    bool isEveryPointLost();
    // Notes the frame at hand's losses and finds against the last frame's, and counts it.
    void noteFrame();
    // The frame at hand, counted from 1 as the window counts them: a stream's from its first.
    long frameNumber() const;

    TrackCommandLine line;
    std::unique_ptr<Project> project;
    // One of the two: the video file, or the stream.
    std::unique_ptr<VideoFileCapture> video;
    std::unique_ptr<StreamCapture> stream;
    // Or a single picture, given once.
    std::optional<Image> picture;
    std::unique_ptr<TrackHost> host;
    std::unique_ptr<RecordJournal> journal;
    // The journaled Records of a resumed run but the newest, which the new series starts with.
    Recording::Series resumed;
    std::optional<Record> resumedNewest;
    long framesAnalysed = 0;
    long lostAt = -1;
    std::vector<Loss> losses;
    long framesLost = 0;
    long framesFoundAgain = 0;
    // The numbers of the points lost in the last frame noted.
    std::vector<unsigned> lostBefore;
    std::string stoppedBy;
    // The index in the command line's points of the next one to pick.
    std::size_t nextPick = 0;
    // The reader's number of the frame at hand (counted from 0).
    long frameIndex = -1;
    bool pipelinedRun = false;
    // The followed points of the frame, kept from frame to frame.
    std::vector<FollowedPoint> followed;
};
