/*
 * Checks what a stage gets from PointSource when it does not override process: the image goes on
 * to whatever getNext returns, and the archive nests the base objects down to the name.
 * SmallSource supplies the overrides, and Probe behind it records the images that reach it. The
 * last test writes and reads a stage in each archive kind.
 */
#include "process/PointSource.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"

#include "ArchiveTesting.h"

#include <boost/serialization/base_object.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using archive_testing::Kind;
using testing::ElementsAre;

namespace {

// A point source that wraps an optional inner stage and does not override process.
class SmallSource : public PointSource {
public:
    // The inner stage is only pointed to, not owned, so it has to outlive the calls to process.
    explicit SmallSource(const std::string& name, Process* next = nullptr)
        : PointSource(name), next(next) {}
    const Process* getNext() const override { return next; }
    Process* getNext() override { return next; }
    // Leaves point untouched when it returns false, so the result has to be checked first.
    bool getPoint(Point2D& point) const override {
        if (!hasPoint)
            return false;
        point = current;
        return true;
    }
    void setPoint(const Point2D& point) override {
        current = point;
        hasPoint = true;
    }
    void reset() override { hasPoint = false; }

    // Archives the base object alone: next, current and hasPoint keep the values of the object
    // read into.
    template <class Archive> void serialize(Archive& archive, unsigned) {
        archive& boost::serialization::make_nvp(
            "PointSource", boost::serialization::base_object<PointSource>(*this));
    }

private:
    Process* next;
    Point2D current;
    bool hasPoint = false;
};

// Notes every image it is handed.
class Probe : public Process {
public:
    Probe() : Process("Probe") {}
    const Process* getNext() const override { return nullptr; }
    Process* getNext() override { return nullptr; }
    // Keeps addresses, not copies, so a test can tell that the very same object was passed on.
    void process(Image& image) override { seen.push_back(&image); }
    std::vector<const Image*> seen;
};

} // namespace

TEST(PointSourceTest, DefaultProcessForwardsToTheInnerStage) {
    Probe probe;
    SmallSource source("Output", &probe);
    Image empty;
    source.process(empty);
    Image full(4, 4, 3, 0);
    source.process(full);
    EXPECT_THAT(probe.seen, ElementsAre(&empty, &full));
    EXPECT_EQ(source.getName(), "Output");
}

TEST(PointSourceTest, PersistentFormIsTheProcessAsBaseObject) {
    const SmallSource source("Tracking");
    const auto elements =
        archive_testing::xmlElements(archive_testing::save(Kind::Xml, "Stage", source));
    EXPECT_THAT(archive_testing::paths(elements),
                ElementsAre("Stage", "Stage/PointSource", "Stage/PointSource/Process",
                            "Stage/PointSource/Process/Name"));
    // Ends the test on a short list, which the indices below would overrun.
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[1].attributes.at("version"), "0");
    EXPECT_EQ(elements[2].attributes.at("version"), "0");
    EXPECT_EQ(elements[3].text, "Tracking");
}

class PointSourceArchiveTest : public testing::TestWithParam<Kind> {};

TEST_P(PointSourceArchiveTest, ReadingRestoresTheName) {
    const SmallSource saved("Recording");
    // Starts with another name, so the expected one can only come from the archive.
    SmallSource loaded("Other");
    archive_testing::roundTrip(GetParam(), "Stage", saved, loaded);
    EXPECT_EQ(loaded.getName(), "Recording");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PointSourceArchiveTest,
                         testing::ValuesIn(archive_testing::allKinds));
