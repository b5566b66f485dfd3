#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One Record as a line of the Records' CSV holds it, in numbers: what RecordColumns formats and
// the Records window plots. RecordsCsv::rows fills it from the recorded series.
struct RecordRow {
    // The series, numbered from 1, and the Record in it, numbered from 1.
    unsigned series = 0;
    std::size_t record = 0;
    // The Record's time stamp text, as stored.
    std::string timeStamp;
    // The time since the series' first Record, in whole microseconds: the stamps' resolution,
    // so that the seconds are written exactly.
    long long microseconds = 0;
    // The first point column's position in pixels and its distance from that point's first
    // position, in the scale's length unit or the world's (values[0], values[1] and
    // RecordColumns::pointDistance(0)); NaN when it is missing.
    double x = 0;
    double y = 0;
    double distance = 0;
    // The numbers of every column after "time [s]", in RecordColumns' order; NaN is an empty
    // cell (a point missing, a derivative that does not exist).
    std::vector<double> values;

    double seconds() const { return static_cast<double>(microseconds) / 1e6; }
};
