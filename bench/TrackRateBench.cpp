/*
 * Measures how fast odrel-track works through whole videos, against a decoder process and
 * optionally a baseline binary, and how well several of its processes share the machine's cores.
 * Every contender runs as a child process through spawn, so process start counts for all of them,
 * and each tracking run is accepted only if its CSV has a line per frame and a header. measure
 * prints a row for each codec and size. measureParallel runs the same set of videos through GNU
 * parallel with different job counts and sets the speed-up against a computed ideal. Both take
 * medians over runs made in turns.
 */
#include "bench/TrackRateBench.h"

#include "bench/BenchClock.h"
#include "bench/ChildProcess.h"
#include "bench/FrameRing.h"
#include "imaging/VideoFileCapture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

constexpr int generatedFrames = 300;
constexpr double generatedRate = 30.0;
constexpr int parallelVideos = 8;
const cv::Size rateSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
const cv::Size parallelSize(640, 480);

// The cores this process may run on (its affinity), which a shared machine may narrow.
int usableCores() {
    // Falls back to 1 when the affinity cannot be read and is never below 1, because the result is
    // used as a job count and as a divisor.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// The load average over the last minute, as the machine's other work at the time of a row.
double loadAverage() {
    double load[1] = {0.0};
    // A load that cannot be had shows as -1 in the output.
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// The idle processor seconds of the whole machine so far, all cores together (/proc/stat's idle
// and iowait); 0 where it cannot be read.
double idleSecondsOfTheMachine() {
    std::ifstream stat("/proc/stat");
    std::string name;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0;
    // The first line of /proc/stat, named "cpu", sums all cores, and its fourth and fifth numbers
    // are idle and iowait. They are counted in clock ticks: 12000 ticks at 100 per second are 120
    // s. As they run from boot, only the difference of two readings is of use.
    if (!(stat >> name >> user >> nice >> system >> idle >> iowait) || name != "cpu")
        return 0.0;
    return (idle + iowait) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

// A file that cannot be opened counts as 0 lines, so a run that wrote no CSV fails the callers'
// check as well.
long TrackRateBench::linesOf(const std::string& file) {
    std::ifstream in(file);
    long lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

TrackRateBench::TrackRateBench(std::string program, std::string decoder, std::string directory,
                               std::string baseline)
    : program(std::move(program)), decoder(std::move(decoder)), directory(std::move(directory)),
      baseline(std::move(baseline)) {}

// Takes each frame and drops it, so the work is decoding alone. A wrong frame count throws,
// because the callers of the decoder divide by the fixed number of frames.
void TrackRateBench::decodeOnly(const std::string& file) {
    VideoFileCapture video(file);
    long frames = 0;
    for (;;) {
        Image frame = video.queryFrame();
        if (!frame.hasData())
            break;
        ++frames;
    }
    if (frames != generatedFrames)
        throw std::runtime_error("TrackRateBench - decoding took another number of frames");
}

void TrackRateBench::measure(std::ostream& out, int repetitions) const {
    out << "\nodrel-track (--every-frame, 1 point) against decoding alone (its own process), "
        << generatedFrames << " frames at 30 fps, median of " << repetitions
        << " in turns; fps of the whole process\n";
    char line[240];
    std::snprintf(line, sizeof line, "  %-16s %10s %10s %7s %10s %10s %8s %6s", "video",
                  "decode fps", "track fps", "ratio", "decode cpu", "track cpu", "start s", "load");
    out << line << (baseline.empty() ? "" : "  baseline fps  ratio   cpu") << "\n";
    // Six rows: the three sizes in H.264, then the same three in MJPG.
    for (const bool h264 : {true, false})
        for (const cv::Size size : rateSizes) {
            const std::string file = writeVideo(size, h264, 0);
            std::vector<double> decodeFps, decodeCpu, start;
            // This build's figures, then the baseline's: fps, ratio to decoding, cpu.
            std::vector<double> fps[2], ratio[2], cpu[2];
            // Read before the row's runs, so that their own work does not enter it.
            const double load = loadAverage();
            for (int r = 0; r < repetitions; ++r) {
                // In turns, so that a busy spell of the machine slows all alike.
                const Run decoded = spawn({decoder, "--decode-only=" + file});
                decodeFps.push_back(generatedFrames / decoded.wall);
                decodeCpu.push_back(decoded.cpu / generatedFrames * 1e3);
                // Index 0 is this build and 1 the baseline. Without a baseline the loop runs once
                // and the vectors at index 1 stay empty, which is why they are read only under the
                // same condition below.
                for (int b = 0; b < (baseline.empty() ? 1 : 2); ++b) {
                    const std::string csv = directory + "/rate.csv";
                    const Run tracked =
                        spawn(trackArguments(b == 0 ? program : baseline, file, size, csv));
                    // Both binaries write the same CSV path, so the lines are checked before the
                    // next one starts.
                    if (linesOf(csv) != generatedFrames + 1)
                        throw std::runtime_error("TrackRateBench - odrel-track lost the point in " +
                                                 file);
                    fps[b].push_back(generatedFrames / tracked.wall);
                    // Each ratio pairs a tracking run with the decoding of the same turn: 1.2 s of
                    // decoding and 1.5 s of tracking give 0.80. The median is taken over these
                    // ratios, so it can differ from the quotient of the two fps columns.
                    ratio[b].push_back(decoded.wall / tracked.wall);
                    cpu[b].push_back(tracked.cpu / generatedFrames * 1e3);
                }
                start.push_back(spawn({program, "--help"}).wall);
            }
            const std::string name = std::to_string(size.width) + "x" +
                                     std::to_string(size.height) + (h264 ? " H.264" : " MJPG");
            // The column widths match the header above and have to be changed together with it.
            std::snprintf(line, sizeof line,
                          "  %-16s %10.1f %10.1f %7.2f %10.2f %10.2f %8.2f %6.1f", name.c_str(),
                          median(decodeFps), median(fps[0]), median(ratio[0]), median(decodeCpu),
                          median(cpu[0]), median(start), load);
            out << line;
            if (!baseline.empty()) {
                std::snprintf(line, sizeof line, "  %12.1f %6.2f %5.2f", median(fps[1]),
                              median(ratio[1]), median(cpu[1]));
                out << line;
            }
            out << "\n";
        }
    out << "  (ratio: the median of the runs' decode wall / track wall; cpu: processor ms per "
           "frame, all threads; load: the load average before the row)\n";
}

// Runs all eight videos once per job count in every repetition, then compares each job count with
// one job at a time. The videos are written before any clock starts.
void TrackRateBench::measureParallel(std::ostream& out, int repetitions) const {
    std::vector<std::string> files;
    // Numbers start at 1, so these files do not replace the one that measure writes with number 0
    // at the same size.
    for (int i = 0; i < parallelVideos; ++i)
        files.push_back(writeVideo(parallelSize, true, i + 1));
    const int cores = usableCores();
    // The first entry must stay 1, since its wall time is the base of all speed-ups. std::unique
    // drops equal neighbours only: 4 cores leave 1 and 4, 8 cores leave 1, 4 and 8.
    std::vector<int> jobs{1, 4, cores};
    jobs.erase(std::unique(jobs.begin(), jobs.end()), jobs.end());
    // GNU parallel starts one odrel-track a video; {#} numbers the jobs, so that each writes a
    // CSV of its own.
    const std::string point =
        std::to_string(parallelSize.width / 2) + "," + std::to_string(parallelSize.height / 2);
    // Handed to parallel as a single argument. For each job parallel puts the video in place of
    // {}, and the job numbers start at 1, as the check of the CSV files expects.
    const std::string command = program + " --quiet --every-frame --point " + point + " -o " +
                                directory + "/parallel-{#}.csv {}";
    std::vector<std::vector<double>> wall(jobs.size()), cpu(jobs.size()), free(jobs.size());
    const double load = loadAverage();
    for (int r = 0; r < repetitions; ++r)
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            // "now,fail=1" stops all jobs as soon as one fails, and the words after ":::" are the
            // inputs, one job each.
            std::vector<std::string> arguments{
                "/usr/bin/env",          "parallel", "--will-cite", "--halt", "now,fail=1", "-j",
                std::to_string(jobs[j]), command,    ":::"};
            arguments.insert(arguments.end(), files.begin(), files.end());
            const double idleBefore = idleSecondsOfTheMachine();
            const Run run = spawn(arguments);
            // Covers every core of the machine, including those this process may not use, so the
            // sum below is capped at the usable cores. With 12 s of processor time, 20 s idle and
            // 4 s of wall time, the run had 8 cores free.
            const double idle = idleSecondsOfTheMachine() - idleBefore;
            // Checks every job's CSV after every run, before the next job count writes to the same
            // names.
            for (int i = 1; i <= parallelVideos; ++i)
                if (linesOf(directory + "/parallel-" + std::to_string(i) + ".csv") !=
                    generatedFrames + 1)
                    throw std::runtime_error("TrackRateBench - a job of parallel lost its point");
            wall[j].push_back(run.wall);
            cpu[j].push_back(run.cpu);
            // The cores the run had or could have had: its own processor time and what the
            // machine left idle meanwhile, over its wall time.
            free[j].push_back(std::min<double>(cores, (run.cpu + idle) / run.wall));
        }
    out << "\nGNU parallel, " << parallelVideos << " videos (" << parallelSize.width << "x"
        << parallelSize.height << " H.264, " << generatedFrames
        << " frames each), one odrel-track a video; " << cores << " usable cores; median of "
        << repetitions << " in turns; load " << load << " before\n";
    char line[240];
    std::snprintf(line, sizeof line, "  %-6s %8s %8s %9s %10s %10s %7s %7s %9s %7s\n", "jobs",
                  "wall s", "cpu s", "speed-up", "ideal wall", "ideal up", "share", "free",
                  "free up", "share");
    out << line;
    const double wallOfOne = median(wall[0]);
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const double w = median(wall[j]);
        const double c = median(cpu[j]);
        // No run can be faster than its jobs each as fast as alone, J at a time, nor than
        // its processor time spread over every core.
        const int rounds = (parallelVideos + jobs[j] - 1) / jobs[j];
        // The rounds are the videos over the jobs, rounded up: 8 videos with 4 jobs need 2. If one
        // job takes 16 s for all, 2 rounds take 16 * 2 / 8 = 4 s; 20 s of processor time on 8
        // cores take 2.5 s, so the ideal is the larger, 4 s.
        const double idealWall =
            std::max(wallOfOne * rounds / parallelVideos, c / static_cast<double>(cores));
        // Carrying on with a measured wall time of 5 s, the speed-up is 16 / 5 = 3.2 against an
        // ideal of 16 / 4 = 4, a share of 0.80.
        const double speedUp = wallOfOne / w;
        const double idealUp = wallOfOne / idealWall;
        // The same with the cores the shared machine left free instead of all of them.
        const double f = median(free[j]);
        // With 4 free cores the same 20 s need at least 5 s, so the bound falls to 3.2 and the
        // share rises to 1.00. The lower limit of 1 keeps a small free figure from stretching the
        // processor time beyond its length on one core.
        const double freeUp =
            wallOfOne / std::max(wallOfOne * rounds / parallelVideos, c / std::max(1.0, f));
        std::snprintf(line, sizeof line,
                      "  -j%-4d %8.2f %8.2f %9.2f %10.2f %10.2f %7.2f %7.1f %9.2f %7.2f\n", jobs[j],
                      w, c, speedUp, idealWall, idealUp, speedUp / idealUp, f, freeUp,
                      speedUp / freeUp);
        out << line;
    }
    out << "  (cpu: the processor time of all jobs and parallel itself; ideal wall: the larger of "
           "-j1's wall * ceil(videos / jobs) / videos and cpu / cores; ideal up: -j1's wall over "
           "it; share: speed-up / ideal up; free: the cores the run used or the machine left "
           "idle, (cpu + idle) / wall; free up and its share: the same with free cores instead "
           "of all)\n";
}

// The first argument is the program itself, so the list must not be empty. Its name is copied out
// before the list is moved away.
TrackRateBench::Run TrackRateBench::spawn(std::vector<std::string> arguments) const {
    const std::string name = arguments.front();
    const ChildProcess::Times times =
        ChildProcess::run(std::move(arguments), "TrackRateBench", name);
    Run run;
    run.wall = times.wall;
    run.cpu = times.cpu;
    return run;
}

// The point is the frame's centre, "320,240" for 640 x 480. This build and the baseline get the
// same arguments, so only the binary differs.
std::vector<std::string> TrackRateBench::trackArguments(const std::string& binary,
                                                        const std::string& file, cv::Size size,
                                                        const std::string& csv) {
    const std::string point =
        std::to_string(size.width / 2) + "," + std::to_string(size.height / 2);
    return {binary, "--quiet", "--every-frame", "--point", point, "-o", csv, file};
}

// The number goes into both the name and the start: number 3 at 640 x 480 in H.264 gives
// rate-640x480-3.mp4 with a start value of 9. The extension follows the codec.
std::string TrackRateBench::writeVideo(cv::Size size, bool h264, int number) const {
    const std::string file = directory + "/rate-" + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + "-" + std::to_string(number) +
                             (h264 ? ".mp4" : ".avi");
    // Each video of a parallel run starts at another frame of the ring, so that the files
    // differ.
    if (!FrameRing::writeVideo(file, size, generatedRate, h264, generatedFrames, 3 * number))
        throw std::runtime_error("TrackRateBench - cannot write " + file);
    return file;
}
