/*
 * Times a tracking program as a child process and prints a table comparing one thread, two threads
 * and plain decoding. The work first saves a filter project, then writes one video for each codec
 * and size. For each filter setting, every repetition runs decoding, the one-thread run and the
 * two-thread run in that order, and collects their wall and processor times. A row of medians
 * follows once the repetitions are done. The project, videos and CSV output share one directory,
 * and a failed check throws, ending the whole measurement.
 */
#include "bench/PipelineBench.h"

#include "app/Project.h"
#include "bench/BenchClock.h"
#include "bench/ChildProcess.h"
#include "bench/FrameRing.h"
#include "bench/TrackRateBench.h"
#include "process/filters/Preparation.h"
#include "process/tracking/Tracking.h"

#include <opencv2/core.hpp>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// As TrackRateBench's videos, which decoding alone (--decode-only) expects.
constexpr int generatedFrames = 300;
// The printed heading spells out 30 fps as fixed text, so a change of this rate needs a change
// there too.
constexpr double generatedRate = 30.0;
const cv::Size pipelineSizes[] = {{1280, 720}, {1920, 1080}};

} // namespace

PipelineBench::PipelineBench(std::string program, std::string decoder, std::string directory)
    : program(std::move(program)), decoder(std::move(decoder)), directory(std::move(directory)) {}

// Needs at least one repetition, since every printed figure is a median over that many values.
void PipelineBench::measure(std::ostream& out, int repetitions) const {
    // The default project prepares with Threshold and Erode; this one with Low-Pass alone.
    const std::string lowPass = directory + "/low-pass.xml";
    {
        // The project serves only to write the file; the block ends its life before any child
        // process is timed.
        Project project;
        Preparation& preparation = project.getTracking().getPreparation();
        // Both slots are set, because replacing the first filter alone would leave the second
        // default one at work and the row would no longer show Low-Pass by itself.
        if (!preparation.selectFilter(0, "Low-Pass") || !preparation.selectFilter(1, "No Filter"))
            throw std::runtime_error("PipelineBench - no Low-Pass filter");
        project.save(lowPass);
    }
    out << "\nodrel-track frame after frame (--threads 1) against pipelined (--threads 2) "
           "against decoding alone, --every-frame, 1 point, "
        << generatedFrames << " frames at 30 fps, median of " << repetitions
        << " in turns; fps of the whole process, cpu ms per frame (all threads)\n";
    char line[240];
    // These column widths are repeated in the format of the rows below; change both together or
    // the columns no longer line up.
    std::snprintf(line, sizeof line, "  %-16s %-9s %10s %10s %10s %8s %10s %10s %10s", "video",
                  "filters", "decode fps", "1 thr fps", "2 thr fps", "speed-up", "decode cpu",
                  "1 thr cpu", "2 thr cpu");
    out << line << "\n";
    for (const bool h264 : {true, false})
        for (const cv::Size size : pipelineSizes) {
            const std::string file = directory + "/pipeline-" + std::to_string(size.width) + "x" +
                                     std::to_string(size.height) + (h264 ? ".mp4" : ".avi");
            if (!FrameRing::writeVideo(file, size, generatedRate, h264, generatedFrames, 0))
                throw std::runtime_error("PipelineBench - cannot write " + file);
            // Integer halves of the size, for example 640,360 for 1280 x 720.
            const std::string point =
                std::to_string(size.width / 2) + "," + std::to_string(size.height / 2);
            const std::string name = std::to_string(size.width) + "x" +
                                     std::to_string(size.height) + (h264 ? " H.264" : " MJPG");
            for (const bool costly : {false, true}) {
                // Fresh lists for each filter setting keep the medians of one row free of the
                // other's runs; decoding is measured again for the same reason.
                std::vector<double> decodeFps, decodeCpu, fps[2], cpu[2], speedUp;
                for (int r = 0; r < repetitions; ++r) {
                    const ChildProcess::Times decoded = ChildProcess::run(
                        {decoder, "--decode-only=" + file}, "PipelineBench", decoder);
                    // With 300 frames, 2 s of wall time give 150 fps, and 3 s of processor time
                    // give 10 ms per frame.
                    decodeFps.push_back(generatedFrames / decoded.wall);
                    decodeCpu.push_back(decoded.cpu / generatedFrames * 1e3);
                    double wall[2] = {0.0, 0.0};
                    for (int t = 0; t < 2; ++t) {
                        const std::string csv = directory + "/pipeline.csv";
                        std::vector<std::string> arguments{program,
                                                           "--quiet",
                                                           "--every-frame",
                                                           "--threads",
                                                           t == 0 ? "1" : "2",
                                                           "--point",
                                                           point,
                                                           "-o",
                                                           csv};
                        if (costly) {
                            arguments.push_back("--project");
                            arguments.push_back(lowPass);
                        }
                        arguments.push_back(file);
                        const ChildProcess::Times tracked =
                            ChildProcess::run(std::move(arguments), "PipelineBench", program);
                        // One line per frame and one more are expected, 301 here. Both runs write
                        // the same CSV path, so the count is taken before the next run starts, and
                        // a run with another count never reaches the medians.
                        if (TrackRateBench::linesOf(csv) != generatedFrames + 1)
                            throw std::runtime_error("PipelineBench - odrel-track lost the point "
                                                     "in " +
                                                     file);
                        wall[t] = tracked.wall;
                        fps[t].push_back(generatedFrames / tracked.wall);
                        cpu[t].push_back(tracked.cpu / generatedFrames * 1e3);
                    }
                    // The ratio is taken within one repetition, so it can differ from the ratio of
                    // the two fps columns. Wall times of 6/4, 9/3 and 8/8 s give ratios 1.5, 3 and
                    // 1, median 1.5, while the median times 8 and 4 s would give 2.
                    speedUp.push_back(wall[0] / wall[1]);
                }
                std::snprintf(line, sizeof line,
                              "  %-16s %-9s %10.1f %10.1f %10.1f %8.2f %10.2f %10.2f %10.2f",
                              name.c_str(), costly ? "Low-Pass" : "default", median(decodeFps),
                              median(fps[0]), median(fps[1]), median(speedUp), median(decodeCpu),
                              median(cpu[0]), median(cpu[1]));
                out << line << "\n";
            }
        }
    out << "  (speed-up: the median of the runs' 1-thread wall / 2-thread wall; default filters: "
           "Threshold and Erode)\n";
}
