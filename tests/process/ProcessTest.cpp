#include "imaging/Image.h"
#include "process/Process.h"

#include <gtest/gtest.h>

namespace {

// A stage that counts the frames it sees and forwards them to an optional inner stage.
class CountingStage : public Process {
public:
    explicit CountingStage(Process* next = nullptr) : Process("Counting"), next(next) {}
    const Process* getNext() const override { return next; }
    Process* getNext() override { return next; }
    void setup() override {}
    void process(Image& image) override {
        Process::process(image);
        ++frames;
        lastHadData = image.hasData();
    }
    int frames = 0;
    bool lastHadData = true;

private:
    Process* next;
};

// A stage that does not override process: the default only forwards.
class ForwardingStage : public Process {
public:
    explicit ForwardingStage(Process* next) : Process("Forwarding"), next(next) {}
    const Process* getNext() const override { return next; }
    Process* getNext() override { return next; }
    void setup() override {}

private:
    Process* next;
};

} // namespace

TEST(ProcessTest, DefaultProcessForwardsAnEmptyFrameThroughTheChain) {
    CountingStage inner;
    ForwardingStage middle(&inner);
    CountingStage outer(&middle);
    Image empty;
    outer.process(empty);
    EXPECT_EQ(inner.frames, 1);
    EXPECT_EQ(outer.frames, 1);
    EXPECT_FALSE(inner.lastHadData);
    EXPECT_FALSE(empty.hasData());
}

TEST(ProcessTest, StageWithoutInnerStageLeavesTheImageUnchanged) {
    ForwardingStage alone(nullptr);
    Image image(8, 6, 3, 0);
    image.get().setTo(cv::Scalar(1, 2, 3));
    const Image before(image);
    alone.process(image);
    EXPECT_EQ(cv::norm(image.get(), before.get(), cv::NORM_INF), 0.0);
    EXPECT_EQ(alone.getName(), "Forwarding");
}
