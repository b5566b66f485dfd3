#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Keeps the figures of every timed run by its name: the median of its repetitions, or the run
// itself when it has none. Shows each run on standard error as it ends.
class RunCollector : public benchmark::BenchmarkReporter {
public:
    struct Figure {
        double ms = 0.0;
        std::map<std::string, double> counters;
        // A counter's value, 0 when the run has none of that name.
        double counter(const std::string& name) const;
    };

    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override {}

    // The figures of the run of that name; all 0 when it did not run.
    const Figure& get(const std::string& name) const;
    // True when a run reported an error.
    bool hasFailed() const { return failed; }

private:
    std::map<std::string, Figure> figures;
    bool failed = false;
};
