/*
 * Runs chains of small test stages over an image and checks the order of the calls, what happens
 * to the pixels, and what a stage keeps in an archive. A call enters at the outermost stage and
 * travels inward through Process::process and getNext; the marking stages do their work on the way
 * back out. Marking stages of one test share a log vector, which makes the order across stages
 * visible. Chains are built innermost first, since a stage takes a raw pointer to the one inside
 * it.
 */
#include "process/Process.h"
#include "imaging/Image.h"

#include "ArchiveTesting.h"

#include <boost/serialization/base_object.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using archive_testing::Kind;
using testing::ElementsAre;

namespace {

// A stage that keeps the override contract: inner stage first, then its own work (it writes its
// mark into every pixel and notes its name in the log) only on an image with pixel data.
class MarkingStage : public Process {
public:
    MarkingStage(const std::string& name, std::vector<std::string>& log, Process* next = nullptr,
                 int mark = 0)
        : Process(name), log(log), next(next), mark(mark) {}
    const Process* getNext() const override { return next; }
    Process* getNext() override { return next; }
    void process(Image& image) override {
        // An exception from an inner stage leaves here, so this stage then touches neither seen
        // nor the log nor the pixels.
        Process::process(image);
        // Noted before the check for pixel data, so that a call with an empty image still counts.
        seen.push_back(&image);
        if (!image.hasData())
            return;
        // The pixel is read before setTo overwrites it, so the entry shows what the inner stage
        // left. at<uchar> fits the single-channel images used with this stage.
        log.push_back(getName() + " saw " + std::to_string(image.get().at<uchar>(0, 0)));
        image.get().setTo(cv::Scalar(mark));
    }
    std::vector<const Image*> seen;

private:
    std::vector<std::string>& log;
    Process* next;
    int mark;
};

// A stage that does not override process: the default only forwards.
class ForwardingStage : public Process {
public:
    explicit ForwardingStage(Process* next, const std::string& name = "Forwarding")
        : Process(name), next(next) {}
    const Process* getNext() const override { return next; }
    Process* getNext() override { return next; }

    template <class Archive> void serialize(Archive& archive, unsigned) {
        archive& boost::serialization::make_nvp("Process",
                                                boost::serialization::base_object<Process>(*this));
    }

private:
    // Not owned and not archived: the stage pointed to must outlive this one, and loading leaves
    // the pointer as it was.
    Process* next;
};

class FailingStage : public Process {
public:
    FailingStage() : Process("Failing") {}
    const Process* getNext() const override { return nullptr; }
    Process* getNext() override { return nullptr; }
    void process(Image&) override { throw std::runtime_error("Failing::process - broken"); }
};

} // namespace

TEST(ProcessTest, EmptyFramePassesThroughTheChainAndTheInnerStagesAreStillCalled) {
    std::vector<std::string> log;
    MarkingStage inner("Inner", log);
    ForwardingStage middle(&inner);
    MarkingStage outer("Outer", log, &middle);
    Image empty;
    outer.process(empty);
    EXPECT_THAT(inner.seen, ElementsAre(&empty));
    EXPECT_THAT(outer.seen, ElementsAre(&empty));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(empty.hasData());
}

// Starting from 9, Inner logs 9 and writes 1, then Outer logs 1 and writes 2, so the last pixel,
// row 2 and column 3, ends as 2.
TEST(ProcessTest, StagesWorkInnermostFirstOnTheSameImage) {
    std::vector<std::string> log;
    MarkingStage inner("Inner", log, nullptr, 1);
    ForwardingStage middle(&inner);
    MarkingStage outer("Outer", log, &middle, 2);
    Image image(4, 3, 1, 0);
    image.get().setTo(cv::Scalar(9));
    outer.process(image);
    EXPECT_THAT(log, ElementsAre("Inner saw 9", "Outer saw 1"));
    EXPECT_EQ(image.get().at<uchar>(2, 3), 2);
    EXPECT_THAT(inner.seen, ElementsAre(&image));
}

TEST(ProcessTest, StageWithoutInnerStageLeavesTheImageUnchanged) {
    ForwardingStage alone(nullptr);
    Image image(8, 6, 3, 0);
    image.get().setTo(cv::Scalar(1, 2, 3));
    image.setROI(cv::Rect(1, 1, 2, 2));
    const Image before(image);
    // An equal address afterwards shows that the pixels were not moved to a new buffer, which
    // comparing values alone would miss.
    const uchar* pixels = image.get().data;
    alone.process(image);
    EXPECT_EQ(image.get().data, pixels);
    EXPECT_EQ(cv::norm(image.get(), before.get(), cv::NORM_INF), 0.0);
    EXPECT_EQ(image.getROI(), cv::Rect(1, 1, 2, 2));
}

TEST(ProcessTest, AnErrorLeavesTheChainAndOuterStagesSkipTheirWork) {
    std::vector<std::string> log;
    FailingStage failing;
    MarkingStage outer("Outer", log, &failing, 2);
    Image image(4, 3, 1, 0);
    image.get().setTo(cv::Scalar(9));
    EXPECT_THROW(outer.process(image), std::runtime_error);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(image.get().at<uchar>(0, 0), 9);
}

TEST(ProcessTest, GetNameAndTheChain) {
    std::vector<std::string> log;
    MarkingStage inner("Preparation", log);
    ForwardingStage outer(&inner, "Tracking");
    EXPECT_EQ(outer.getName(), "Tracking");
    EXPECT_EQ(inner.getName(), "Preparation");
    // The const reference selects the const overload of getNext, which the call on outer itself
    // does not reach.
    const Process& constOuter = outer;
    EXPECT_EQ(constOuter.getNext(), &inner);
    EXPECT_EQ(outer.getNext(), &inner);
    EXPECT_EQ(inner.getNext(), nullptr);
}

TEST(ProcessTest, PersistentFormIsTheName) {
    const ForwardingStage stage(nullptr, "Recording");
    const auto elements =
        archive_testing::xmlElements(archive_testing::save(Kind::Xml, "Stage", stage));
    EXPECT_THAT(archive_testing::paths(elements),
                ElementsAre("Stage", "Stage/Process", "Stage/Process/Name"));
    // Fatal, because the lines below index elements and would run past its end on a shorter list.
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[1].attributes.at("version"), "0");
    EXPECT_EQ(elements[2].text, "Recording");
}

class ProcessArchiveTest : public testing::TestWithParam<Kind> {};

TEST_P(ProcessArchiveTest, ReadingRestoresTheName) {
    const ForwardingStage saved(nullptr, "Saved Stage");
    // Starts with a different name, so a read that restored nothing would fail.
    ForwardingStage loaded(nullptr, "Other");
    archive_testing::roundTrip(GetParam(), "Stage", saved, loaded);
    EXPECT_EQ(loaded.getName(), "Saved Stage");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProcessArchiveTest, testing::ValuesIn(archive_testing::allKinds));
