/*
 * Plays one generated video through the whole application and through a bare loop that decodes,
 * processes and draws, then prints what a frame costs on each side. measure() makes the video,
 * builds one application for all repetitions and alternates the two sides. Each side brackets its
 * playback with a Usage, which turns counter differences into a Run. The runs are divided by their
 * frame count, reduced to medians and printed as a table with ratios. Both sides run on the
 * calling thread, and the X display must be open before a Usage is made.
 */
#include "bench/PacedBench.h"

#include "app/Application.h"
#include "app/ToolkitLock.h"
#include "bench/BenchClock.h"
#include "bench/FrameRing.h"
#include "bench/KeptReport.h"
#include "bench/ReferenceLoop.h"
#include "bench/WorkingDirectory.h"
#include "geometry/Point2D.h"
#include "imaging/SingleLibraryThread.h"
#include "ui/MainWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <opencv2/videoio.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// 150 frames at 30 per second last 5 seconds, well under the limit below. The size and rate are
// also spelled out in the printed heading, and the size in the video's file name, so they change
// together.
constexpr int videoFrames = 150;
constexpr double videoRate = 30.0;
const cv::Size videoSize(640, 480);
// Longest a run may take before the benchmark gives up on it.
constexpr double longestRunSeconds = 60.0;

// The toolkit's lock installed as the program's entry point installs it, for as long as the
// measurement runs: with it the toolkit's event loop also watches the pipe of Fl::awake.
class InstalledLock {
public:
    InstalledLock() {
        ToolkitLock::install([] { Fl::lock(); }, [] { Fl::unlock(); });
    }
    // In measure() the application is declared after this object, so it is destroyed first and
    // still finds the lock installed.
    ~InstalledLock() { ToolkitLock::install(nullptr, nullptr); }
    // A copy's destructor would uninstall the lock while the original still relies on it.
    InstalledLock(const InstalledLock&) = delete;
    InstalledLock& operator=(const InstalledLock&) = delete;
};

} // namespace

// The process's CPU time, the calling thread's voluntary context switches and the X server's
// request number, taken at the start of a run; run() gives what they grew by.
struct PacedBench::Usage {
    rusage process{};
    rusage thread{};
    unsigned long request = 0;
    Clock::time_point start;

    Usage() {
        getrusage(RUSAGE_SELF, &process);
        // Counts the calling thread alone, so the constructor and run() must be called on the same
        // thread for the difference to mean anything.
        getrusage(RUSAGE_THREAD, &thread);
        // Reads the connection's own counter without a round trip to the server, so taking it adds
        // no request.
        request = NextRequest(fl_display);
        // Read last here and first in run(), which keeps the resource queries outside the wall
        // time.
        start = Clock::now();
    }

    Run run(long frames) const {
        Run result;
        result.wallSeconds = secondsSince(start);
        rusage processNow{};
        rusage threadNow{};
        getrusage(RUSAGE_SELF, &processNow);
        getrusage(RUSAGE_THREAD, &threadNow);
        result.frames = frames;
        result.userSeconds = seconds(processNow.ru_utime) - seconds(process.ru_utime);
        result.systemSeconds = seconds(processNow.ru_stime) - seconds(process.ru_stime);
        // Preemptions are counted by the system in a separate field, so a busy machine does not
        // raise this number directly.
        result.wakeUps = threadNow.ru_nvcsw - thread.ru_nvcsw;
        result.faults = processNow.ru_minflt - process.ru_minflt;
        // The subtraction is done unsigned before the cast, so it stays right even if the counter
        // wraps.
        result.requests = static_cast<long>(NextRequest(fl_display) - request);
        return result;
    }
};

// The minimal loop's window: the view drawn the simplest way, RGB through fl_draw_image.
class PacedBench::LoopWindow : public Fl_Window {
public:
    // The base constructor opens the window as the current group; end() closes it so that widgets
    // made later do not become its children.
    explicit LoopWindow(cv::Size size) : Fl_Window(size.width, size.height, "paced loop") { end(); }
    // Stores the address, not the pixels: the matrix must stay alive and unchanged until draw()
    // has run. redraw() only marks the window, and the drawing happens in a later Fl::check() or
    // Fl::flush().
    void setPicture(const cv::Mat& rgb) {
        picture = &rgb;
        redraw();
    }

private:
    void draw() override {
        // The window is shown before the first frame exists, so draw() can be called with no
        // picture.
        if (!picture || picture->empty())
            return;
        // The row length in bytes is passed explicitly, so rows with padding are drawn correctly
        // too.
        fl_draw_image(picture->data, 0, 0, picture->cols, picture->rows, 3,
                      static_cast<int>(picture->step));
    }

    const cv::Mat* picture = nullptr;
};

PacedBench::PacedBench(cv::Size view, std::string directory)
    : view(view), directory(std::move(directory)) {}

PacedBench::Side PacedBench::sideOf(const std::string& name) {
    if (name == "both")
        return Side::both;
    if (name == "program")
        return Side::program;
    if (name == "loop")
        return Side::loop;
    throw std::invalid_argument("--paced-side knows \"both\", \"program\", \"loop\", not \"" +
                                name + "\"");
}

void PacedBench::measure(std::ostream& out, int argc, char** argv, int repetitions,
                         Side side) const {
    const std::string file = writeVideo();
    WorkingDirectory scratch(directory);
    const KeptReport report;
    InstalledLock lock;
    Application application(argc, argv);
    MainWindow& window = application.getWindow();
    window.show();
    while (!window.visible())
        Fl::wait(0.01);
    const auto playProgram = [&]() {
        Playback& playback = application.getPlayback();
        playback.setAsFastAsPossible(false);
        // Taken before the file is opened, as in runMinimalLoop(), so both sides pay for opening
        // the video.
        const Usage usage;
        playback.open(file);
        // The point is picked on the first frame, as a user would before playing.
        const Image& first = window.getImage();
        application.setPoint(Point2D(first.getWidth() / 2.0, first.getHeight() / 2.0));
        playback.resumePlayback();
        // The wait is bounded only by the time the video ends, a period after its last frame
        // is due, so that nothing but the program itself wakes its event loop before.
        const double end = videoFrames / videoRate;
        long rounds = 0;
        while (playback.isPlaying() && secondsSince(usage.start) < longestRunSeconds) {
            // With end at 5 seconds, a wait begun at 2 seconds lasts at most 3. Events, timers and
            // Fl::awake end it sooner, and each return counts as a round. Past the end, the 5 ms
            // floor keeps the timeout positive while playback finishes.
            Fl::wait(std::max(0.005, end - secondsSince(usage.start)));
            ++rounds;
        }
        // Draws whatever is still marked for redraw, so the last frame's drawing falls inside the
        // measured run.
        Fl::flush();
        // The frame index starts at zero: ending on index 149 means 150 frames.
        Run run = usage.run(playback.getFrameIndex() + 1);
        run.rounds = rounds;
        // Checked before the time limit, so a reported cause is thrown rather than the less
        // telling message below.
        if (!report.text().empty())
            throw std::runtime_error("PacedBench - the program reported: " + report.text());
        if (playback.isPlaying())
            throw std::runtime_error("PacedBench - " + file + " did not end in time");
        return run;
    };
    std::vector<Run> programRuns, loopRuns;
    for (int r = 0; r < repetitions; ++r) {
        // In turns, so that a busy spell of the machine slows both alike.
        if (side != Side::loop)
            programRuns.push_back(playProgram());
        if (side != Side::program)
            loopRuns.push_back(runMinimalLoop(file, view));
    }

    struct Figures {
        double cpu = 0, user = 0, system = 0, wall = 0, rounds = 0, wakeUps = 0, requests = 0,
               faults = 0;
        long frames = 0;
    };
    // Each column's median is taken on its own, so user and system need not add up to cpu. Runs
    // with (user, system) of (1, 5), (2, 1) and (3, 2) give medians 2 and 2, but a cpu median of
    // 5.
    const auto figuresOf = [](const std::vector<Run>& runs) {
        Figures f;
        if (runs.empty())
            return f;
        std::vector<double> cpu, user, system, wall, rounds, wakeUps, requests, faults;
        for (const Run& run : runs) {
            // A double, so that the integer counts divide without truncation: 375 rounds over 150
            // frames give 2.5.
            const double n = static_cast<double>(run.frames);
            cpu.push_back((run.userSeconds + run.systemSeconds) * 1e3 / n);
            user.push_back(run.userSeconds * 1e3 / n);
            system.push_back(run.systemSeconds * 1e3 / n);
            wall.push_back(run.wallSeconds * 1e3 / n);
            rounds.push_back(run.rounds / n);
            wakeUps.push_back(run.wakeUps / n);
            requests.push_back(run.requests / n);
            faults.push_back(run.faults / n);
        }
        // The order must follow the declaration of Figures, since the values are assigned by
        // position. The frame count comes from the first run.
        f = {median(cpu),     median(user),     median(system), median(wall),       median(rounds),
             median(wakeUps), median(requests), median(faults), runs.front().frames};
        return f;
    };
    const Figures program = figuresOf(programRuns);
    const Figures loop = figuresOf(loopRuns);
    // Per-frame figures compare only if both sides showed the same number of frames. With one side
    // alone there is nothing to check.
    if (!programRuns.empty() && !loopRuns.empty() && program.frames != loop.frames)
        throw std::runtime_error("PacedBench - the program played " +
                                 std::to_string(program.frames) + " of " +
                                 std::to_string(loop.frames) + " frames");
    out << "\nThe program at the video's pace against the paced minimal loop (decode, library "
           "calls, fl_draw_image; one thread), 640x480 MJPG, 30 fps, in turns; per frame: CPU of "
           "the whole process in ms, the interface thread's wake-ups (loop wakes: rounds of its "
           "event loop, or its sleeps; blocked: its voluntary context switches, X socket writes "
           "and locks included), its X requests and the process's page faults\n";
    out << "  side      frames  cpu ms  user ms  system ms  wall ms  loop wakes  blocked"
           "  X requests  faults\n";
    const auto line = [&out](const char* name, const Figures& f) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "  %-8s  %6ld  %6.3f  %7.3f  %9.3f  %7.2f  %10.2f  %7.2f  %10.1f  %6.1f\n",
                      name, f.frames, f.cpu, f.user, f.system, f.wall, f.rounds, f.wakeUps,
                      f.requests, f.faults);
        out << text;
    };
    if (!programRuns.empty())
        line("program", program);
    if (!loopRuns.empty())
        line("loop", loop);
    if (!programRuns.empty() && !loopRuns.empty() && loop.cpu > 0) {
        char text[96];
        // A system ratio of 0.00 can also mean that the loop's system time was zero and no ratio
        // was formed.
        std::snprintf(text, sizeof text, "  cpu ratio %.3f, system time ratio %.2f\n",
                      program.cpu / loop.cpu, loop.system > 0 ? program.system / loop.system : 0);
        out << text;
    }
}

PacedBench::Run PacedBench::runMinimalLoop(const std::string& file, cv::Size view) {
    // On one thread, whatever the program's count.
    const SingleLibraryThread single;
    LoopWindow window(view);
    window.show();
    while (!window.visible())
        Fl::wait(0.01);
    // Sends the window's pending drawing and requests now, before the counters are read.
    Fl::flush();
    const Usage usage;
    cv::VideoCapture video(file, cv::CAP_FFMPEG);
    ReferenceLoop loop(view);
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / videoRate));
    const Clock::time_point start = Clock::now();
    long frames = 0;
    long sleeps = 0;
    cv::Mat frame;
    for (;;) {
        // Counted from the start, not from the previous frame, so one late frame does not delay
        // the rest. Frame 3 is due at 100 ms; if it finishes at 110 ms, frame 4 is still due at
        // about 133 ms.
        const Clock::time_point due = start + frames * period;
        // A frame already due is processed without sleeping, so sleeps can be fewer than frames;
        // frame 0 never sleeps.
        if (Clock::now() < due) {
            std::this_thread::sleep_until(due);
            ++sleeps;
        }
        // The end is noticed only after waiting for the frame that would follow the last, so the
        // wall time includes the last frame's full period.
        if (!video.read(frame) || frame.empty())
            break;
        if (frames == 0)
            loop.seed(cv::Point2f(frame.cols / 2.0f, frame.rows / 2.0f), 20);
        loop.process(frame);
        window.setPicture(loop.getView());
        // Handles events and draws the marked window without waiting, before the next process()
        // call can change the view.
        Fl::check();
        ++frames;
    }
    // Taken before the window is hidden, so its removal is not counted.
    Run run = usage.run(frames);
    run.rounds = sleeps;
    window.hide();
    Fl::flush();
    return run;
}

std::string PacedBench::writeVideo() const {
    const std::string file = directory + "/paced-640x480.avi";
    // An existing file is used as it is, without looking inside. After a change to the video
    // constants, the old file must be deleted for the change to take effect.
    if (std::filesystem::exists(file))
        return file;
    if (!FrameRing::writeVideo(file, videoSize, videoRate, false, videoFrames))
        throw std::runtime_error("PacedBench - cannot write " + file);
    return file;
}
