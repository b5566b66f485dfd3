/*
 * Runs the tracking program in-process on a small generated video and checks what becomes of the
 * journal beside the project it saves. The fixture writes the video and can plant a journal of two
 * Records under a chosen run description, as an interrupted run would have left it. The tests then
 * run the program with or without --resume and look at its status, its messages, the CSV and the
 * files left on disk. The expected values depend on one another: the video's size, length, rate
 * and motion reappear in the run descriptions, the planted Records and the CSV rows.
 */
#include "TempDirectory.h"
#include "app/TrackProgram.h"
#include "process/MovingTexture.h"
#include "process/records/Record.h"
#include "process/records/RecordJournal.h"
#include "process/records/RecordJournalRecovery.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "TrackRun.h"

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Outcome = TrackOutcome;

// The run descriptions below spell this out as "frames 30", and size as "160x120", so a change
// here has to be made there too.
constexpr int frames = 30;
const cv::Size size(160, 120);

// odrel-track --save journals its Records beside the project and retires the journal once the
// project is written; --resume takes a journal of this run alone.
class TrackJournalTest : public testing::Test {
protected:
    void SetUp() override {
        video = directory.path("moving.avi");
        // The texture is larger than the frame because the view shifts over it: by the last frame,
        // t = 29, it has moved 17.4 by 8.7 pixels.
        const MovingTexture texture(MovingTexture::texture(240, 200, 7), size, 20);
        // OpenCV's built-in MJPEG writer needs no external codec. The writer is local, so the file
        // is finished when SetUp returns and before a test reads it. At 25 frames a second the
        // frames lie 40 ms apart, which the journal's time stamps rely on.
        cv::VideoWriter writer(video, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, size, true);
        for (int t = 0; t < frames; ++t)
            writer.write(texture.frame(cv::Point2d(0.6 * t, 0.3 * t)).get());
    }

    Outcome run(std::vector<std::string> arguments) const { return TrackOutcome::of(arguments); }

    // The arguments of a run of the point 80,60 saved to the project.
    std::vector<std::string> saved(bool resume) const {
        std::vector<std::string> arguments{
            "--every-frame", "--quiet", "--point", "80,60", "-o", csv, "--save", project};
        if (resume)
            arguments.push_back("--resume");
        arguments.push_back(video);
        return arguments;
    }

    // A journal of the project holding one series of two Records at the video's first frames,
    // made for the run described.
    void writeJournal(const std::string& run) const {
        using namespace boost::posix_time;
        // Must equal the "start 20261221T130000" of the descriptions, since a Record's frame is
        // found from its distance to that start.
        const ptime start = time_from_string("2026-12-21 13:00:00");
        // Destroyed on return, so the journal is no longer held open here when the program is run
        // on the same path.
        RecordJournal journal(RecordJournal::pathFor(project), project, run);
        journal.append(Record(Point2D(80, 60), start));
        // One frame on: 40 ms later and moved by the texture's step of 0.6, 0.3.
        journal.append(Record(Point2D(80.6, 60.3), start + microseconds(40000)));
    }

    // Declared first because the paths below are initialised from it, and the journal's path in
    // turn from project.
    TempDirectory directory{"odrel-track-journal"};
    std::string video;
    const std::string csv = directory.path("out.csv");
    const std::string project = directory.path("out.xml");
    const std::filesystem::path journal = RecordJournal::pathFor(project);
};

TEST_F(TrackJournalTest, AFinishedRunRetiresItsJournalOnceTheProjectIsSaved) {
    const Outcome outcome = run(saved(false));
    ASSERT_EQ(outcome.status, TrackProgram::success) << outcome.err;
    EXPECT_TRUE(std::filesystem::exists(project));
    // The suffixes are those SQLite gives the write-ahead log and shared-memory files beside a
    // database; neither may outlive the journal.
    for (const char* end : {"", "-wal", "-shm"})
        EXPECT_FALSE(std::filesystem::exists(journal.string() + end)) << end;
}

// The run's description counts the points' frames from 1 ("odrel-track run 2"); one of the first
// form ("odrel-track run") counted them from 0, and its journal resumes all the same.
TEST_F(TrackJournalTest, AJournalOfThisRunIsResumedFromItsNewestRecord) {
    for (const char* form : {"odrel-track run 2\nvideo VIDEO\nsize 160x120\nframes 30\npoints "
                             "80,60@1\nevery-frame yes\nstart 20261221T130000\n",
                             "odrel-track run\nvideo VIDEO\nsize 160x120\nframes 30\npoints "
                             "80,60@0\nevery-frame yes\nstart 20261221T130000\n"}) {
        SCOPED_TRACE(form);
        std::string described = form;
        described.replace(described.find("VIDEO"), 5, video);
        // The second pass can plant its journal at the same path because the first pass has
        // checked that the run removed its own.
        writeJournal(described);
        const Outcome outcome = run(saved(true));
        ASSERT_EQ(outcome.status, TrackProgram::success) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(journal));
        // One series of every frame, from the journal's first Record on, in the journal's time.
        std::istringstream lines(directory.read("out.csv"));
        std::vector<std::string> rows;
        for (std::string line; std::getline(lines, line);)
            rows.push_back(line);
        // The header and one row a frame. It is an ASSERT because the rows are indexed below.
        ASSERT_EQ(rows.size(), std::size_t(frames + 1));
        EXPECT_EQ(rows[1].rfind("1,1,20261221T130000,0,80,60,0", 0), 0u) << rows[1];
        EXPECT_EQ(rows[2].rfind("1,2,20261221T130000.040000,0.04,80.6,60.3,", 0), 0u) << rows[2];
        // Frame 30 lies 29 steps of 40 ms after the start: 1.16 s.
        EXPECT_EQ(rows.back().rfind("1,30,20261221T130001.160000,1.16,", 0), 0u) << rows.back();
    }
}

struct Refusal {
    const char* name;
    // The journal's run; nullptr for no journal.
    const char* run;
    // Whether the run is given --resume.
    bool resume;
    const char* error;
};

class TrackJournalRefusal : public TrackJournalTest, public testing::WithParamInterface<Refusal> {};

TEST_P(TrackJournalRefusal, SaysWhyAndLeavesTheJournalAndTheOutputs) {
    const Refusal& c = GetParam();
    const std::string here = std::filesystem::absolute(video).lexically_normal().string();
    // Fills in the paths known only at run time, in descriptions and expected messages alike. The
    // video is put in absolute and normalised, the form the messages quote.
    const auto placed = [&](std::string text) {
        for (std::string::size_type at; (at = text.find("VIDEO")) != std::string::npos;)
            text.replace(at, 5, here);
        for (std::string::size_type at; (at = text.find("JOURNAL")) != std::string::npos;)
            text.replace(at, 7, journal.string());
        return text;
    };
    // Tests for null alone: an empty description still writes a journal.
    if (c.run)
        writeJournal(placed(c.run));
    const Outcome outcome = run(saved(c.resume));
    EXPECT_EQ(outcome.status, TrackProgram::analysisFailed);
    // Compares the whole error output, so any further message fails the case.
    EXPECT_EQ(outcome.err, "Error: " + placed(c.error) + "\n");
    EXPECT_FALSE(std::filesystem::exists(csv));
    EXPECT_FALSE(std::filesystem::exists(project));
    EXPECT_EQ(std::filesystem::exists(journal), c.run != nullptr);
    // Reading both Records back shows that the refused run neither emptied the journal nor added
    // to it.
    if (c.run)
        EXPECT_EQ(RecordJournalRecovery::read(journal, project)->getRecordCount(), 2u);
}

// Messages count frames from 1 whichever form the journal has: "20,20@3" of the first form is
// reported as @4, that of "run 2" stays @3. In the last case the start is 12:59:59.990, so the
// newest Record, at 13:00:00.040, comes 50 ms after it, between the frames at 40 and 80 ms.
const Refusal refusals[] = {
    {"no_journal", nullptr, true, "There is no journal \"JOURNAL\" to resume"},
    {"interrupted_run_without_resume",
     "odrel-track run\nvideo VIDEO\nsize 160x120\nframes 30\npoints 80,60@0\nevery-frame "
     "yes\nstart 20261221T130000\n",
     false,
     "The journal \"JOURNAL\" holds the Records of an interrupted run: --resume continues it, "
     "or remove it to start again"},
    {"another_video",
     "odrel-track run\nvideo /elsewhere/other.avi\nsize 160x120\nframes 30\npoints "
     "80,60@0\nevery-frame yes\nstart 20261221T130000\n",
     true,
     "The journal \"JOURNAL\" is of another run: video \"/elsewhere/other.avi\" there, "
     "\"VIDEO\" here"},
    {"other_points",
     "odrel-track run\nvideo VIDEO\nsize 160x120\nframes 30\npoints 80,60@0 "
     "20,20@3\nevery-frame yes\nstart 20261221T130000\n",
     true,
     "The journal \"JOURNAL\" is of another run: points \"80,60@1 20,20@4\" there, "
     "\"80,60@1\" here"},
    {"other_points_counted_from_1",
     "odrel-track run 2\nvideo VIDEO\nsize 160x120\nframes 30\npoints 80,60@1 "
     "20,20@3\nevery-frame yes\nstart 20261221T130000\n",
     true,
     "The journal \"JOURNAL\" is of another run: points \"80,60@1 20,20@3\" there, "
     "\"80,60@1\" here"},
    {"another_frame_counted_from_1",
     "odrel-track run 2\nvideo VIDEO\nsize 160x120\nframes 30\npoints 80,60@0\nevery-frame "
     "yes\nstart 20261221T130000\n",
     true, "The journal \"JOURNAL\" is of another run: points \"80,60@0\" there, \"80,60@1\" here"},
    {"the_window_s_journal", "", true,
     "The journal \"JOURNAL\" is of another run: video \"\" there, \"VIDEO\" here"},
    {"no_start",
     "odrel-track run\nvideo VIDEO\nsize 160x120\nframes 30\npoints 80,60@0\nevery-frame yes\n",
     true, "The journal \"JOURNAL\" is of another run: it holds no start time"},
    {"a_record_of_no_frame",
     "odrel-track run\nvideo VIDEO\nsize 160x120\nframes 30\npoints 80,60@0\nevery-frame "
     "yes\nstart 20261221T125959.990000\n",
     true,
     "The journal \"JOURNAL\" is of another run: its newest Record (20261221T130000.040000) is "
     "of no frame of the video"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TrackJournalRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             // GoogleTest makes this part of the test's name, so the names must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
