/*
 * Receives the benchmark library's results batch by batch, keeps one figure per function name and
 * hands them out by name afterwards. Lookups of unknown names give zeros and add nothing to the
 * maps.
 */
#include "bench/RunCollector.h"

#include <cstdio>

double RunCollector::Figure::counter(const std::string& name) const {
    const auto found = counters.find(name);
    return found == counters.end() ? 0.0 : found->second;
}

void RunCollector::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        const std::string& name = run.run_name.function_name;
        if (run.error_occurred) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), run.error_message.c_str());
            failed = true;
            continue;
        }
        const bool aggregate = run.run_type == Run::RT_Aggregate;
        // A repeated benchmark delivers its single runs and several aggregates; only the median
        // passes. One run without repetitions has no aggregates and passes itself.
        if (aggregate ? run.aggregate_name != "median" : run.repetitions > 1)
            continue;
        Figure& figure = figures[name];
        // The value comes in the benchmark's own time unit, so it is in milliseconds only for
        // benchmarks set to that unit.
        figure.ms = run.GetAdjustedRealTime();
        for (const auto& counter : run.counters)
            figure.counters[counter.first] = counter.second.value;
        std::fprintf(stderr, "%-40s chain %8.3f ms  reference %8.3f ms\n", name.c_str(), figure.ms,
                     figure.counter("referenceMs"));
    }
}

const RunCollector::Figure& RunCollector::get(const std::string& name) const {
    // Static, so that the returned reference stays valid after the call.
    static const Figure none;
    const auto found = figures.find(name);
    return found == figures.end() ? none : found->second;
}
