/*
 * Measures what journaling costs a 30 fps program: prepared Records are appended to a temporary
 * journal at the pace of a video, then allocations and blocking commits are measured on the same
 * open journal. The three phases read consecutive stretches of one vector of Records, so the times
 * written keep rising. The row is printed only after the journal is closed and its directory
 * removed.
 */
#include "bench/JournalBench.h"

#include "process/FollowedPoint.h"
#include "process/records/Record.h"
#include "process/records/RecordJournal.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

constexpr double frameMs = 1000.0 / 30;

// Counts the processor time of all threads of the process but no time slept, so the pauses between
// paced frames add nothing while the journal's thread is included.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The Records of a 30 fps video: frame k's time, and the points moving a little each frame.
std::vector<Record> recordsOf(int frames, unsigned points) {
    using namespace boost::posix_time;
    const ptime start(boost::gregorian::date(2024, 3, 9), hours(14));
    std::vector<Record> records;
    std::vector<FollowedPoint> followed(points);
    for (int k = 0; k < frames; ++k) {
        for (unsigned p = 0; p < points; ++p)
            followed[p] = {p + 1, Point2D(100.25 + 0.37 * k + 40 * p, 200.5 - 0.11 * k), false};
        // Computed from k instead of summed, so rounding does not build up: k = 1 gives 33333 us,
        // k = 30 exactly 1000000. The long long factor keeps the product from overflowing an int.
        records.emplace_back(followed, start + microseconds(k * 1000000LL / 30));
    }
    return records;
}

} // namespace

void JournalBench::measure(std::ostream& out, int frames) const {
    out << "\nJournal of the Records (a Record every frame at 30 fps; frame 33.3 ms, target <= 2 "
           "% = 667 us)\n";
    for (unsigned points : {1u, 8u})
        measure(out, frames, points);
}

void JournalBench::measure(std::ostream& out, int frames, unsigned points) const {
    using Clock = std::chrono::steady_clock;
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("odrel-journal-" + std::to_string(::getpid()));
    // Process ids are reused, so a directory left by an earlier run could carry this name.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    const std::filesystem::path file = directory / "bench.xml.journal";
    // Beyond the paced frames, 100 Records go to the allocation count and 9 * 30 = 270 to the
    // stalls, so 370 of the 400 extra are used. Longer loops below need a larger reserve here.
    const std::vector<Record> records = recordsOf(frames + 400, points);

    double appendSeconds = 0;
    double slowest = 0;
    double cpuSeconds = 0;
    long allocations = 0;
    std::vector<double> stalls;
    {
        RecordJournal journal(file, (directory / "bench.xml").string());
        journal.startSeries();
        // Frames at their pace: the journal's thread commits what the frames appended as it
        // would in the program.
        const double cpuStart = processCpuSeconds();
        auto next = Clock::now();
        for (int k = 0; k < frames; ++k) {
            // Each deadline follows from the previous one, not from the clock, so a late frame
            // does not push the later ones back.
            next += std::chrono::microseconds(static_cast<long>(frameMs * 1000));
            std::this_thread::sleep_until(next);
            const auto start = Clock::now();
            journal.append(records[k]);
            const double spent = std::chrono::duration<double>(Clock::now() - start).count();
            appendSeconds += spent;
            slowest = std::max(slowest, spent);
        }
        // Waits for the Records still uncommitted before the processor time is read, so that their
        // share is in it.
        journal.flush();
        cpuSeconds = processCpuSeconds() - cpuStart;

        // Right after a commit the journal's thread sleeps: what is allocated is append's.
        journal.flush();
        allocations = allocationsOf([&] {
            for (int k = 0; k < 100; ++k)
                journal.append(records[frames + k]);
        });

        // A second's Records committed while the frame path waits, as it would if it committed
        // them itself.
        for (int second = 0; second < 9; ++second) {
            for (int k = 0; k < 30; ++k)
                journal.append(records[frames + 100 + 30 * second + k]);
            // Only the flush is timed; the 30 appends before it are no part of the stall.
            const auto start = Clock::now();
            journal.flush();
            stalls.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        journal.close();
    }
    std::filesystem::remove_all(directory);
    // The median below is read by position: of nine sorted stalls, index 4.
    std::sort(stalls.begin(), stalls.end());

    // The averages divide by frames, which must be above 0.
    const double appendUs = appendSeconds / frames * 1e6;
    const double cpuUs = cpuSeconds / frames * 1e6;
    char line[400];
    std::snprintf(line, sizeof line,
                  "  %u point%s, %d frames: append %.2f us a Record (slowest %.1f us; %.3f %% of "
                  "a frame), processor time %.1f us a Record in all (%.2f %% of a frame), "
                  "allocations of append %.2f a Record; committing a second's Records on the "
                  "frame path would stall it %.2f ms (median of %zu)\n",
                  points, points == 1 ? "" : "s", frames, appendUs, slowest * 1e6,
                  appendUs / (frameMs * 1000) * 100, cpuUs, cpuUs / (frameMs * 1000) * 100,
                  allocations / 100.0, stalls[stalls.size() / 2] * 1e3, stalls.size());
    out << line;
}
