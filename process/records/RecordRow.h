#pragma once

#include <cstddef>
#include <string>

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
    // The point, in pixels.
    double x = 0;
    double y = 0;
    // The distance from the series' first Record, in the scale's length unit.
    double distance = 0;

    double seconds() const { return static_cast<double>(microseconds) / 1e6; }
};
