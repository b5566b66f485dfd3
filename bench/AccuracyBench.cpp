#include "bench/AccuracyBench.h"

#include "bench/Follower.h"
#include "bench/SyntheticSequence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Motion = SyntheticSequence::Motion;

// One kind of sequence: how it is made and where the followed point is in the middle of it.
struct SequenceKind {
    std::string name;
    bool photograph = false;
    SyntheticSequence::Path path;
    cv::Size frameSize;
};

// Centres of the photograph's scenes in its 512 x 384 frames: far enough from the borders that
// the longest path keeps the search window inside the frames. More scenes than centres repeat
// them (with other noise).
const cv::Point2d photographCentres[] = {{256, 192}, {170, 130}, {340, 250}, {180, 260},
                                         {330, 125}, {256, 140}, {150, 192}, {360, 192},
                                         {200, 200}, {300, 170}};

const std::pair<Follower::Kind, const char*> trackers[] = {
    {Follower::Kind::DefaultFilters, "default"},
    {Follower::Kind::NoFilter, "No Filter"},
    {Follower::Kind::NoFilterFineEpsilon, "No Filter, epsilon 0.01"},
    {Follower::Kind::SinglePoint, "single point"},
    {Follower::Kind::SinglePointFineEpsilon, "single point, epsilon 0.01"},
    {Follower::Kind::SinglePointAgainstTheFirstFrame, "point against first frame"}};
// Rows of the progress line: the chain without filters and the single point, the reference.
constexpr std::size_t noFilterTracker = 1;
constexpr std::size_t referenceTracker = 3;

std::vector<SequenceKind> sequenceKinds(int frames) {
    struct Row {
        const char* name;
        bool photograph;
        Motion motion;
        cv::Point2d velocity;
    };
    // Steady motion slow enough for the photograph's paths to fit into the picture; the circle
    // is run once every 200 frames.
    const Row rows[] = {
        {"texture, constant velocity", false, Motion::ConstantVelocity, {0.23, 0.17}},
        {"texture, changing direction", false, Motion::ChangingDirection, {0.5, 0.0}},
        {"photograph, constant velocity", true, Motion::ConstantVelocity, {0.09, 0.07}},
        {"photograph, changing direction", true, Motion::ChangingDirection, {0.5, 0.0}}};
    std::vector<SequenceKind> kinds;
    for (const Row& row : rows) {
        SequenceKind kind;
        kind.name = row.name;
        kind.photograph = row.photograph;
        kind.frameSize = row.photograph ? cv::Size(512, 384) : cv::Size(640, 480);
        kind.path.motion = row.motion;
        kind.path.velocity = row.velocity;
        kind.path.turnPeriod = 200;
        kind.path.frames = frames + 1;
        kinds.push_back(kind);
    }
    return kinds;
}

} // namespace

AccuracyBench::AccuracyBench(cv::Mat photograph, cv::Size view)
    : photograph(std::move(photograph)), view(view) {}

void AccuracyBench::measure(BenchReport& report, int frames, int scenes) const {
    std::uint64_t seed = 0x5eed;
    for (const SequenceKind& kind : sequenceKinds(frames)) {
        const cv::Point2d& velocity = kind.path.velocity;
        for (double noise : {0.0, 2.0}) {
            std::vector<BenchReport::Accuracy> rows(std::size(trackers));
            for (std::size_t i = 0; i < rows.size(); ++i) {
                rows[i].sequence = kind.name;
                rows[i].noise = noise;
                rows[i].tracker = trackers[i].second;
                rows[i].frames = frames;
                rows[i].pathLength = std::hypot(velocity.x, velocity.y) * frames;
            }
            for (int scene = 0; scene < scenes; ++scene) {
                ++seed;
                const cv::Point2d centre =
                    kind.photograph
                        ? photographCentres[scene % std::size(photographCentres)]
                        : cv::Point2d(kind.frameSize.width / 2.0, kind.frameSize.height / 2.0);
                // A straight path is centred on the way, so that the point stays well inside
                // the frames; a circle starts at the centre.
                const cv::Point2d start = kind.path.motion == Motion::ConstantVelocity
                                              ? centre - velocity * (frames / 2.0)
                                              : centre;
                SyntheticSequence sequence =
                    kind.photograph
                        ? SyntheticSequence::photograph(photograph, kind.frameSize, kind.path,
                                                        noise, seed)
                        : SyntheticSequence::texture(kind.frameSize, kind.path, noise, seed);
                std::vector<std::unique_ptr<Follower>> followers;
                for (const auto& tracker : trackers)
                    followers.push_back(std::make_unique<Follower>(tracker.first, start, view));
                cv::Mat frame;
                for (int t = 0; t <= frames; ++t) {
                    sequence.render(t, frame);
                    const cv::Point2d truth = start + sequence.getOffset(t);
                    for (auto& follower : followers)
                        follower->process(t, frame, truth);
                }
                for (std::size_t i = 0; i < followers.size(); ++i) {
                    const TrackingError& error = followers[i]->getError();
                    BenchReport::Accuracy& row = rows[i];
                    row.rms.push_back(error.getRms());
                    row.drift.push_back(error.getDrift());
                    row.max = std::max(row.max, error.getMax());
                    row.stepRms += error.getStepRms() / scenes;
                    row.lostFrames += followers[i]->getLostFrames();
                }
                std::fprintf(stderr,
                             "%-32s noise %.0f scene %d: No Filter rms %.4f, single "
                             "point %.4f\n",
                             kind.name.c_str(), noise, scene, rows[noFilterTracker].rms.back(),
                             rows[referenceTracker].rms.back());
            }
            for (BenchReport::Accuracy& row : rows) {
                row.referenceRms = rows[referenceTracker].meanRms();
                report.accuracy.push_back(row);
            }
        }
    }
}
