#pragma once

#include "process/FollowedPoint.h"
#include "process/records/Record.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Records made from their index alone (so that a process that did not append them can tell
// what they were), and the comparison of Records bit for bit.
namespace RecordJournalTesting {

// Record i of a run: a stamp i milliseconds and i % 7 microseconds after a fixed time, and
// 1 + i % 8 points of numbers 1, 3, 5, ... at positions that are not short in binary.
inline Record recordAt(long i) {
    using namespace boost::posix_time;
    const ptime time = ptime(boost::gregorian::date(2024, 3, 9), hours(14) + minutes(3)) +
                       milliseconds(i) + microseconds(i % 7);
    std::vector<FollowedPoint> points;
    for (unsigned k = 0; k < 1 + i % 8; ++k)
        points.push_back({1 + 2 * k, Point2D(i / 3.0 + k * 0.1, -i * 1e-7 - k / 7.0), false});
    return Record(points, time);
}

// The same stamp text and the same points, their coordinates bit for bit.
inline void expectIdentical(const Record& expected, const Record& actual) {
    EXPECT_EQ(expected.getTimeStamp(), actual.getTimeStamp());
    std::vector<FollowedPoint> a, b;
    expected.getPoints(a);
    actual.getPoints(b);
    ASSERT_EQ(a.size(), b.size()) << expected.getTimeStamp();
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].number, b[i].number);
        const double ea[] = {a[i].position.getX(), a[i].position.getY()};
        const double eb[] = {b[i].position.getX(), b[i].position.getY()};
        EXPECT_EQ(0, std::memcmp(ea, eb, sizeof ea))
            << expected.getTimeStamp() << " P" << a[i].number << ": " << ea[0] << ", " << ea[1]
            << " read back as " << eb[0] << ", " << eb[1];
    }
}

} // namespace RecordJournalTesting
