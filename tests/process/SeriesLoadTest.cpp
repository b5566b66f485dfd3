/*
 * Saves Records to a polymorphic Boost text archive in memory with savedSeries and loads the text
 * back, once intact and once with a record count far beyond the data.
 */
#include "process/records/Record.h"

#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/serialization/vector.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string savedSeries(const std::vector<Record>& series) {
    std::ostringstream out;
    {
        // The inner block ends the archive's life before the text is taken, since a Boost archive
        // may finish its output in the destructor.
        boost::archive::polymorphic_text_oarchive archive(out);
        archive << boost::serialization::make_nvp("Series", series);
    }
    return out.str();
}

} // namespace

TEST(SeriesLoadTest, ASeriesReadsBackRecordByRecord) {
    const std::vector<Record> series{Record(Point2D(1.5, 2.5)), Record(Point2D(-3, 4))};
    std::istringstream in(savedSeries(series));
    boost::archive::polymorphic_text_iarchive archive(in);
    // One record is there beforehand, so the size of 2 shows that loading replaces the contents
    // instead of appending.
    std::vector<Record> read{Record()};
    archive >> boost::serialization::make_nvp("Series", read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].getTimeStamp(), series[0].getTimeStamp());
    EXPECT_EQ(read[1].getPoint().getX(), -3.0);
    EXPECT_EQ(read[1].getPoint().getY(), 4.0);
}

TEST(SeriesLoadTest, ADamagedCountFailsAtTheEndOfTheFileWithoutBuildingTheRecords) {
    std::string text = savedSeries({Record(Point2D(1, 2))});
    // The count follows the archive's header and the vector's class information (0 0), before
    // the item version (the Record's class version).
    const std::string count = " 0 0 1 ";
    const auto at = text.find(count, text.find("archive"));
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, count.size(), " 0 0 20000000 ");
    std::istringstream in(text);
    boost::archive::polymorphic_text_iarchive archive(in);
    std::vector<Record> read;
    EXPECT_THROW(archive >> boost::serialization::make_nvp("Series", read), std::exception);
    // A vector resized to the count up front would hold 20000000 records here.
    EXPECT_LE(read.size(), 1u);
}
