/*
 * Turns the benchmark's collected rows into a text table for people and a JSON document for
 * programs. Both outputs walk the same lists and take ratios, rates and means from the same
 * methods of the rows, so a figure shown in both differs only in rounding or unit. Each line is
 * built by format and then streamed. The table leaves out most parts that have no rows, while the
 * JSON writes each list even when it is empty. A new field of a row has to be added to both by
 * hand.
 */
#include "bench/BenchReport.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numeric>

namespace {

// The attribute lets the compiler check the values from argument 2 on against the pattern in
// argument 1, so a std::string has to be passed through c_str(). It sits on a separate declaration
// because GCC does not accept it in this place on a definition.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The decimal point follows the C locale's numeric setting. The JSON needs a point, so a program
// that calls setlocale has to keep LC_NUMERIC at one that uses it.
std::string format(const char* pattern, ...) {
    char text[256];
    va_list arguments;
    // The variable arguments begin after pattern, the last named parameter, and va_end has to
    // follow in the same function before it returns.
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

// A size of 640 by 480 becomes "640x480", the form used in the table; the JSON writes width and
// height as separate numbers.
std::string sizeText(cv::Size size) {
    return format("%dx%d", size.width, size.height);
}

// A count of 0 stands for the default number of threads and is shown as a word, so that it is not
// read as "no threads"; 4 gives "4".
std::string threadsText(int threads) {
    return threads == 0 ? std::string("default") : format("%d", threads);
}

// Converts the time of one frame into a rate: 4 ms gives 1000 / 4 = 250 frames per second. A time
// of zero, as in a row that was not measured, gives 0 instead of an infinity, which JSON cannot
// hold.
double framesPerSecond(double ms) {
    return ms > 0.0 ? 1000.0 / ms : 0.0;
}

// Names and figures are plain ASCII without quotes or backslashes, so they need no escapes.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Writes one list of costs as a named JSON array. JSON allows no comma after the last member of an
// object, so last has to be true only when nothing follows the array; the calls in writeJson pass
// false, as more arrays come after.
void writeCosts(std::ostream& out, const char* name, const std::vector<BenchReport::Cost>& rows,
                bool last) {
    out << "  " << quoted(name) << ": [\n";
    // The comma depends on whether another row follows: of three rows, the first two end in a
    // comma and the third in a bare line break. An empty list writes just the brackets.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BenchReport::Cost& row = rows[i];
        // threads is a number such as 4 or the string "default", so a reader has to accept both
        // types. The strings made inside the call live until the whole statement ends, which keeps
        // their c_str() pointers valid while format copies the text.
        out << format("    {\"width\": %d, \"height\": %d, \"threads\": %s, \"clusterWindow\": %d, "
                      "\"epsilon\": %.3f, \"points\": %d, \"chainMs\": %.4f, \"cpuMs\": %.4f, "
                      "\"referenceMs\": "
                      "%.4f, \"ratio\": %.3f, "
                      "\"chainFps\": %.1f, \"records\": %.0f, \"keyFrame\": %s, \"cropped\": %s}",
                      row.size.width, row.size.height,
                      row.threads == 0 ? "\"default\"" : format("%d", row.threads).c_str(),
                      row.clusterWindow, row.epsilon, row.points, row.chainMs, row.cpuMs,
                      row.referenceMs, row.ratio(), framesPerSecond(row.chainMs), row.records,
                      row.keyFrame ? "true" : "false", row.cropped ? "true" : "false")
            << (i + 1 < rows.size() ? ",\n" : "\n");
    }
    out << "  ]" << (last ? "\n" : ",\n");
}

// Folds two flags into one word for the table. cropped is tested first, so a row on the whole
// frame reads "whole frame" whatever keyFrame says; the JSON keeps both flags.
const char* trackingText(const BenchReport::Cost& row) {
    if (!row.cropped)
        return "whole frame";
    return row.keyFrame ? "key frame" : "frame to frame";
}

// The heading is fixed text spaced to match the field widths of the row pattern below it. The size
// column, for instance, takes 10 characters and two blanks, so a changed width has to be changed
// in both places.
void printCosts(std::ostream& out, const std::vector<BenchReport::Cost>& rows) {
    out << "  size        threads   window  epsilon  points  tracking        chain ms  cpu ms  "
           "chain fps   reference ms  ratio\n";
    for (const BenchReport::Cost& row : rows)
        out << format("  %-10s  %-8s  %6d  %7.2f  %6d  %-14s  %8.3f  %6.3f  %9.0f  %13.3f  %5.2f\n",
                      sizeText(row.size).c_str(), threadsText(row.threads).c_str(),
                      row.clusterWindow, row.epsilon, row.points, trackingText(row), row.chainMs,
                      row.cpuMs, framesPerSecond(row.chainMs), row.referenceMs, row.ratio());
}

double meanOf(const std::vector<double>& values) {
    return values.empty() ? 0.0
                          : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

std::string jsonList(const std::vector<double>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += format(i == 0 ? "%.5f" : ", %.5f", values[i]);
    return text + "]";
}

} // namespace

// Weighs the scenes equally, as AccuracyBench adds one value for each. It also calls this on its
// reference row to fill referenceRms of the rows measured with it.
double BenchReport::Accuracy::meanRms() const {
    return meanOf(rms);
}

// The largest rms of a whole scene, not the largest single error, which is kept in max. The test
// for an empty list is needed because std::max_element then returns end(), which must not be
// dereferenced.
double BenchReport::Accuracy::worstRms() const {
    return rms.empty() ? 0.0 : *std::max_element(rms.begin(), rms.end());
}

double BenchReport::Accuracy::meanDrift() const {
    return meanOf(drift);
}

double BenchReport::Accuracy::meanEarlyDrift() const {
    return meanOf(earlyDrift);
}

// Prints the machine line in any case, then the parts that have rows, in a fixed order.
void BenchReport::printTable(std::ostream& out) const {
    out << format("Odrel frame path on %s (%u cores), %s, default threads %d, view %s\n\n",
                  machine.cpu.c_str(), machine.cores, machine.library.c_str(),
                  machine.defaultThreads, sizeText(machine.view).c_str());
    // frameCost decides for all three cost tables: rows in clusterScaling or sizeScaling alone are
    // not printed here, though writeJson writes them.
    if (!frameCost.empty()) {
        out << "Frame cost: whole chain + view preparation, against the plain library loop\n";
        printCosts(out, frameCost);
        out << "\nScaling with the cluster window (density 0.3)\n";
        printCosts(out, clusterScaling);
        out << "\nScaling with the frame size\n";
        printCosts(out, sizeScaling);
    }
    if (!playback.empty()) {
        out << "\nVideo analysis as fast as possible (decoding ahead + whole chain + view), "
               "against decoding alone, 1 thread\n";
        out << "  video               size        frames  video fps  decode fps  analysis fps"
               "  analysis / decode  x real time  records\n";
        for (const Playback& row : playback)
            out << format("  %-18s  %-10s  %6ld  %9.2f  %10.1f  %12.1f  %17.2f  %11.1f  %7ld\n",
                          row.video.c_str(), sizeText(row.size).c_str(), row.frames,
                          row.framesPerSecond, row.decodeFps, row.analysisFps, row.analysisShare(),
                          row.realTime(), row.records);
    }
    if (!program.empty()) {
        out << "\nThe whole program (window, reader, frame path, redraws) against the minimal "
               "loop (decode + library calls, one thread), in turns; ms per frame, CPU of the "
               "whole process\n";
        out << "  video               size        video fps  pace       frames  program cpu"
               "  program wall  program fps  loop cpu  loop wall  loop fps  cpu ratio"
               "  rate ratio\n";
        // Program and loop figures stand side by side in one row; paced becomes a word here and a
        // boolean in the JSON.
        for (const Program& row : program)
            out << format("  %-18s  %-10s  %9.2f  %-9s  %6ld  %11.2f  %12.2f  %11.1f  %8.2f"
                          "  %9.2f  %8.1f  %9.2f  %10.2f\n",
                          row.video.c_str(), sizeText(row.size).c_str(), row.framesPerSecond,
                          row.paced ? "paced" : "unpaced", row.frames, row.programCpuMs,
                          row.programWallMs, row.programFps(), row.loopCpuMs, row.loopWallMs,
                          row.loopFps(), row.cpuRatio(), row.rateRatio());
    }
    if (!recordsWindow.empty()) {
        out << "\nFrame path (640x480, 1 thread) with the Records window open on a long series, "
               "against closed; its redraws\n";
        out << "  records   frames  closed ms  open ms  growth %  looks/s  look ms  opening ms"
               "  window redraw ms  plot redraw ms\n";
        // growth() is a fraction and is shown here in per cent: 0.05 prints as 5.0, while the JSON
        // holds 0.0500.
        for (const RecordsWindowCost& row : recordsWindow)
            out << format(
                "  %7ld  %7d  %9.3f  %7.3f  %8.1f  %7.1f  %7.2f  %10.1f  %16.2f  %14.2f\n",
                row.records, row.frames, row.closedMs, row.openMs, 100.0 * row.growth(),
                row.looksPerSecond, row.lookMs, row.openingMs, row.windowRedrawMs,
                row.plotRedrawMs);
    }
    if (!track.empty()) {
        out << "\nodrel-track (the program, --every-frame) against decoding alone, 30 fps MJPG; "
               "cpu: processor ms per frame, all threads\n";
        out << "  size        frames  decoder threads  decode fps  decode cpu  track fps  track cpu"
               "  track / decode  x real time  start s\n";
        // decoderThreads is already text, unlike the thread count of the cost rows, so it is
        // printed as it stands.
        for (const Track& row : track)
            out << format(
                "  %-10s  %6ld  %-15s  %10.1f  %10.2f  %9.1f  %9.2f  %14.2f  %11.1f  %7.2f\n",
                sizeText(row.size).c_str(), row.frames, row.decoderThreads.c_str(), row.decodeFps,
                row.decodeCpuMs, row.trackFps, row.trackCpuMs, row.trackShare(), row.realTime(),
                row.startSeconds);
    }
    // The last two tables go together: rows in either list print both headings, and the function
    // ends here only when both lists are empty.
    if (allocations.empty() && accuracy.empty())
        return;
    out << "\nHeap allocations per frame, steady state, 1 thread\n";
    out << "  path        size        frames   per frame  first 100  last 100   most\n";
    for (const Allocations& row : allocations)
        out << format("  %-10s  %-10s  %6d  %10.2f  %9.2f  %8.2f  %5ld\n", row.path.c_str(),
                      sizeText(row.size).c_str(), row.frames, row.perFrame, row.firstHundred,
                      row.lastHundred, row.most);
    out << "\nAccuracy of the followed point against the truth (pixels; means over the scenes)\n";
    out << "  sequence                        noise  tracker                    scenes  frames"
           "     rms    worst      max  drift 100    drift  drift %  step rms  lost  renewals"
           "  / single  paths\n";
    // pathLength is already the mean over the scenes, so a mean drift of 0.05 px on a path of 100
    // px prints as 0.050 per cent. The "/ single" column divides by the mean rms of the single
    // point: 0.02 against 0.04 gives 0.50, and the single point's own row gives 1.00. Both print 0
    // when their divisor is 0. Lost frames and renewals are sums over the scenes, not means.
    for (const Accuracy& row : accuracy)
        out << format(
            "  %-30s  %5.1f  %-25s  %6zu  %6d  %7.4f  %7.4f  %7.4f  %9.4f  %7.4f  %7.3f"
            "  %8.4f  %4d  %8d  %8.2f  %7.1e\n",
            row.sequence.c_str(), row.noise, row.tracker.c_str(), row.rms.size(), row.frames,
            row.meanRms(), row.worstRms(), row.max, row.meanEarlyDrift(), row.meanDrift(),
            row.pathLength > 0.0 ? 100.0 * row.meanDrift() / row.pathLength : 0.0, row.stepRms,
            row.lostFrames, row.renewals,
            row.referenceRms > 0.0 ? row.meanRms() / row.referenceRms : 0.0, row.pathDifference);
}

// Writes the keys in a fixed order and keeps those of empty lists, so a reader can look up each
// part without first asking which benchmarks ran.
void BenchReport::writeJson(std::ostream& out) const {
    out << "{\n";
    out << format("  \"machine\": {\"cpu\": %s, \"cores\": %u, \"library\": %s, "
                  "\"defaultThreads\": %d, \"viewWidth\": %d, \"viewHeight\": %d},\n",
                  quoted(machine.cpu).c_str(), machine.cores, quoted(machine.library).c_str(),
                  machine.defaultThreads, machine.view.width, machine.view.height);
    // These three arrays share one row layout, so a change in writeCosts reaches all of them.
    writeCosts(out, "frameCost", frameCost, false);
    writeCosts(out, "clusterScaling", clusterScaling, false);
    writeCosts(out, "sizeScaling", sizeScaling, false);
    out << "  \"allocations\": [\n";
    // Here and in the loops below, the separator follows the same rule as in writeCosts: a comma
    // after each row that has a successor.
    for (std::size_t i = 0; i < allocations.size(); ++i) {
        const Allocations& row = allocations[i];
        out << format("    {\"path\": %s, \"width\": %d, \"height\": %d, \"frames\": %d, "
                      "\"perFrame\": %.3f, \"firstHundred\": %.3f, \"lastHundred\": %.3f, "
                      "\"most\": %ld}",
                      quoted(row.path).c_str(), row.size.width, row.size.height, row.frames,
                      row.perFrame, row.firstHundred, row.lastHundred, row.most)
            << (i + 1 < allocations.size() ? ",\n" : "\n");
    }
    out << "  ],\n";
    out << "  \"playback\": [\n";
    for (std::size_t i = 0; i < playback.size(); ++i) {
        const Playback& row = playback[i];
        out << format("    {\"video\": %s, \"width\": %d, \"height\": %d, \"frames\": %ld, "
                      "\"framesPerSecond\": %.3f, \"decodeFps\": %.2f, \"analysisFps\": %.2f, "
                      "\"analysisPerDecode\": %.3f, \"realTime\": %.2f, \"records\": %ld}",
                      quoted(row.video).c_str(), row.size.width, row.size.height, row.frames,
                      row.framesPerSecond, row.decodeFps, row.analysisFps, row.analysisShare(),
                      row.realTime(), row.records)
            << (i + 1 < playback.size() ? ",\n" : "\n");
    }
    out << "  ],\n";
    out << "  \"program\": [\n";
    for (std::size_t i = 0; i < program.size(); ++i) {
        const Program& row = program[i];
        // paced is written as the bare word true or false, without quotes, to make it a JSON
        // boolean.
        out << format("    {\"video\": %s, \"width\": %d, \"height\": %d, "
                      "\"framesPerSecond\": %.3f, \"paced\": %s, \"frames\": %ld, "
                      "\"programCpuMs\": %.3f, \"programWallMs\": %.3f, \"programFps\": %.2f, "
                      "\"loopCpuMs\": %.3f, \"loopWallMs\": %.3f, \"loopFps\": %.2f, "
                      "\"cpuRatio\": %.3f, \"rateRatio\": %.3f}",
                      quoted(row.video).c_str(), row.size.width, row.size.height,
                      row.framesPerSecond, row.paced ? "true" : "false", row.frames,
                      row.programCpuMs, row.programWallMs, row.programFps(), row.loopCpuMs,
                      row.loopWallMs, row.loopFps(), row.cpuRatio(), row.rateRatio())
            << (i + 1 < program.size() ? ",\n" : "\n");
    }
    out << "  ],\n";
    out << "  \"recordsWindow\": [\n";
    for (std::size_t i = 0; i < recordsWindow.size(); ++i) {
        const RecordsWindowCost& row = recordsWindow[i];
        out << format("    {\"records\": %ld, \"frames\": %d, \"closedMs\": %.4f, "
                      "\"openMs\": %.4f, \"growth\": %.4f, \"looksPerSecond\": %.2f, "
                      "\"lookMs\": %.3f, \"openingMs\": %.2f, \"windowRedrawMs\": %.3f, "
                      "\"plotRedrawMs\": %.3f}",
                      row.records, row.frames, row.closedMs, row.openMs, row.growth(),
                      row.looksPerSecond, row.lookMs, row.openingMs, row.windowRedrawMs,
                      row.plotRedrawMs)
            << (i + 1 < recordsWindow.size() ? ",\n" : "\n");
    }
    out << "  ],\n";
    out << "  \"track\": [\n";
    for (std::size_t i = 0; i < track.size(); ++i) {
        const Track& row = track[i];
        // Carries framesPerSecond of the video, which the table leaves out of its columns.
        out << format("    {\"width\": %d, \"height\": %d, \"frames\": %ld, "
                      "\"framesPerSecond\": %.3f, \"decoderThreads\": %s, \"decodeFps\": %.2f, "
                      "\"decodeCpuMs\": %.3f, \"trackFps\": %.2f, \"trackCpuMs\": %.3f, "
                      "\"trackPerDecode\": %.3f, \"realTime\": %.2f, \"startSeconds\": %.3f}",
                      row.size.width, row.size.height, row.frames, row.framesPerSecond,
                      quoted(row.decoderThreads).c_str(), row.decodeFps, row.decodeCpuMs,
                      row.trackFps, row.trackCpuMs, row.trackShare(), row.realTime(),
                      row.startSeconds)
            << (i + 1 < track.size() ? ",\n" : "\n");
    }
    out << "  ],\n";
    out << "  \"accuracy\": [\n";
    for (std::size_t i = 0; i < accuracy.size(); ++i) {
        const Accuracy& row = accuracy[i];
        // The row is written in pieces because the three lists grow with the number of scenes and
        // go straight to the stream between two formatted parts. The first part therefore ends in
        // a comma and leaves its brace open; the second closes it. JSON has no infinity or NaN, so
        // a pathDifference that is not finite is written as -1, which no real distance can be; the
        // table prints it unchanged.
        out << format("    {\"sequence\": %s, \"noise\": %.1f, \"tracker\": %s, \"frames\": %d, "
                      "\"pathLength\": %.1f, ",
                      quoted(row.sequence).c_str(), row.noise, quoted(row.tracker).c_str(),
                      row.frames, row.pathLength)
            << "\"rmsPerScene\": " << jsonList(row.rms)
            << ", \"driftPerScene\": " << jsonList(row.drift)
            << ", \"earlyDriftPerScene\": " << jsonList(row.earlyDrift)
            << format(", \"rms\": %.5f, \"worstRms\": %.5f, \"max\": %.5f, \"drift\": %.5f, "
                      "\"earlyDrift\": %.5f, \"stepRms\": %.5f, \"lostFrames\": %d, "
                      "\"renewals\": %d, \"referenceRms\": %.5f, \"pathDifference\": %.3g}",
                      row.meanRms(), row.worstRms(), row.max, row.meanDrift(), row.meanEarlyDrift(),
                      row.stepRms, row.lostFrames, row.renewals, row.referenceRms,
                      std::isfinite(row.pathDifference) ? row.pathDifference : -1.0)
            << (i + 1 < accuracy.size() ? ",\n" : "\n");
    }
    // Closes the accuracy array and the whole object. An array added after it needs a comma here.
    out << "  ]\n}\n";
}
