#include "bench/AccuracyBench.h"

#include "bench/CircleSequence.h"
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
    // The followed point's start against the middle of the frame (or of the straight path).
    cv::Point2d fromCentre;
    std::vector<double> noises;
    // A photograph moved exactly along a circle (CircleSequence) instead of a SyntheticSequence,
    // with what the camera adds to its frames.
    bool circle = false;
    CircleSequence::Camera camera;
};

// Centres of the photograph's scenes in its 512 x 384 frames: far enough from the borders that
// the longest path keeps the search window inside the frames. More scenes than centres repeat
// them (with other noise).
const cv::Point2d photographCentres[] = {{256, 192}, {170, 130}, {340, 250}, {180, 260},
                                         {330, 125}, {256, 140}, {150, 192}, {360, 192},
                                         {200, 200}, {300, 170}};

// Centres of the circles in the 512 x 512 frames of the photograph moved along a circle: each
// 90 px from an edge, so that the point passes 50 to 130 px from it and the tracker's crop turns
// into the whole frame and back on the way (at about 80 px from the edge).
const cv::Point2d circleCentres[] = {{90, 256}, {422, 256}, {256, 422}, {256, 90}};
constexpr double circleRadius = 40.0;
constexpr int circlePeriod = 600;

const std::pair<Follower::Kind, const char*> trackers[] = {
    {Follower::Kind::KeyFrame, "key frame"},
    {Follower::Kind::FrameToFrame, "frame to frame"},
    {Follower::Kind::NoFilterKeyFrame, "No Filter, key frame"},
    {Follower::Kind::KeyFrameTranslation, "key frame, translation"},
    {Follower::Kind::NoFilterKeyFrameTranslation, "No Filter, key frame, translation"},
    {Follower::Kind::NoFilter, "No Filter"},
    {Follower::Kind::NoFilterFineEpsilon, "No Filter, epsilon 0.01"},
    {Follower::Kind::SinglePoint, "single point"},
    {Follower::Kind::SinglePointFineEpsilon, "single point, epsilon 0.01"},
    {Follower::Kind::SinglePointAgainstTheFirstFrame, "point against first frame"}};
// Rows of the progress line: the chain as it starts, the chain without filters refined against
// the key frame, and the single point, the reference.
constexpr std::size_t keyFrameTracker = 0;
constexpr std::size_t noFilterTracker = 2;
constexpr std::size_t referenceTracker = 7;
// The distance between the chain's two runs that the progress lines show with its frame.
constexpr double pathTolerance = 1e-4;

std::vector<SequenceKind> sequenceKinds(int frames) {
    // A scene that changes its look: turns, grows or changes its brightness.
    struct Look {
        double turnPerFrame = 0.0;
        double finalScale = 1.0;
        double brightness = 0.0;
        // Planned frames of the turn, which then turns back; 0 for the whole sequence.
        int plannedFrames = 0;
    };
    struct Row {
        const char* name;
        bool photograph;
        Motion motion;
        cv::Point2d velocity;
        Look look;
    };
    // Steady motion slow enough for the photograph's paths to fit into the picture; the circle
    // is run once every 200 frames. The scenes that change their look hold the point off the
    // centre of the turn and the growth, so that it moves with them: the turn goes to 90 degrees
    // in 450 frames and back, the growth to 1.3 times over the sequence, and the brightness
    // by 30 per cent up, back, down and back, with the point moving steadily.
    const Row rows[] = {
        {"texture, constant velocity", false, Motion::ConstantVelocity, {0.23, 0.17}, {}},
        {"texture, changing direction", false, Motion::ChangingDirection, {0.5, 0.0}, {}},
        {"photograph, constant velocity", true, Motion::ConstantVelocity, {0.09, 0.07}, {}},
        {"photograph, changing direction", true, Motion::ChangingDirection, {0.5, 0.0}, {}},
        {"texture, turning 0.2 deg",
         false,
         Motion::ConstantVelocity,
         {0.0, 0.0},
         {0.2, 1.0, 0.0, 451}},
        {"texture, brightness +-30 %",
         false,
         Motion::ConstantVelocity,
         {0.23, 0.17},
         {0.0, 1.0, 0.3, 0}},
        {"texture, scaling to 1.3",
         false,
         Motion::ConstantVelocity,
         {0.0, 0.0},
         {0.0, 1.3, 0.0, 0}}};
    std::vector<SequenceKind> kinds;
    for (const Row& row : rows) {
        SequenceKind kind;
        kind.name = row.name;
        kind.photograph = row.photograph;
        kind.frameSize = row.photograph ? cv::Size(512, 384) : cv::Size(640, 480);
        kind.path.motion = row.motion;
        kind.path.velocity = row.velocity;
        kind.path.turnPeriod = 200;
        kind.path.frames = row.look.plannedFrames > 0 ? row.look.plannedFrames : frames + 1;
        kind.path.turnPerFrame = row.look.turnPerFrame;
        kind.path.finalScale = row.look.finalScale;
        kind.path.brightnessAmplitude = row.look.brightness;
        const bool changesLook = row.look.turnPerFrame != 0.0 || row.look.finalScale != 1.0 ||
                                 row.look.brightness != 0.0;
        if (row.look.turnPerFrame != 0.0 || row.look.finalScale != 1.0)
            kind.fromCentre = cv::Point2d(60.0, 40.0);
        // The look changes are measured on clean frames; noise is measured on the others.
        kind.noises = changesLook ? std::vector<double>{0.0} : std::vector<double>{0.0, 2.0};
        kinds.push_back(kind);
        // On 512 x 512 frames the crop the tracker wants turns into the whole frame as the
        // point moves: the texture's steady paths again at that size.
        if (!row.photograph && !changesLook) {
            kind.name += ", 512x512";
            kind.frameSize = cv::Size(512, 512);
            kinds.push_back(kind);
        }
    }
    // A photograph moved along a circle by exact sub-pixel shifts, clean and with what a camera
    // adds: noise of 2 grey levels, a JPEG round trip at quality 90, or the blur of 8 positions
    // over the step.
    const std::pair<const char*, CircleSequence::Camera> cameras[] = {
        {"photograph circle", {}},
        {"photograph circle, noise", {2.0, 0, 1}},
        {"photograph circle, JPEG", {0.0, 90, 1}},
        {"photograph circle, blur", {0.0, 0, 8}}};
    for (const auto& [name, camera] : cameras) {
        SequenceKind kind;
        kind.name = name;
        kind.photograph = true;
        kind.frameSize = cv::Size(512, 512);
        kind.noises = {camera.noiseSigma};
        kind.circle = true;
        kind.camera = camera;
        kinds.push_back(kind);
    }
    return kinds;
}

// Follows start through frames 0 to frames of the sequence with every tracker, and adds the
// length of the true path to pathLength.
template <typename Sequence>
std::vector<std::unique_ptr<Follower>> follow(Sequence& sequence, cv::Point2d start, int frames,
                                              cv::Size view, double& pathLength) {
    std::vector<std::unique_ptr<Follower>> followers;
    for (const auto& tracker : trackers)
        followers.push_back(std::make_unique<Follower>(tracker.first, start, view));
    cv::Mat frame;
    cv::Point2d previousTruth = start;
    for (int t = 0; t <= frames; ++t) {
        sequence.render(t, frame);
        const cv::Point2d truth = sequence.positionOf(start, t);
        pathLength += std::hypot(truth.x - previousTruth.x, truth.y - previousTruth.y);
        previousTruth = truth;
        for (auto& follower : followers)
            follower->process(t, frame, truth);
    }
    return followers;
}

} // namespace

AccuracyBench::AccuracyBench(cv::Mat photograph, cv::Size view)
    : photograph(std::move(photograph)), view(view) {}

void AccuracyBench::measure(BenchReport& report, int frames, int scenes,
                            const std::string& only) const {
    std::uint64_t seed = 0x5eed;
    for (const SequenceKind& kind : sequenceKinds(frames)) {
        // The seeds stay those of a whole run, so that a chosen sequence shows the same scenes.
        if (kind.name.find(only) == std::string::npos) {
            seed += kind.noises.size() * scenes;
            continue;
        }
        const cv::Point2d& velocity = kind.path.velocity;
        for (double noise : kind.noises) {
            std::vector<BenchReport::Accuracy> rows(std::size(trackers));
            for (std::size_t i = 0; i < rows.size(); ++i) {
                rows[i].sequence = kind.name;
                rows[i].noise = noise;
                rows[i].tracker = trackers[i].second;
                rows[i].frames = frames;
            }
            for (int scene = 0; scene < scenes; ++scene) {
                ++seed;
                std::vector<std::unique_ptr<Follower>> followers;
                double pathLength = 0.0;
                if (kind.circle) {
                    const CircleSequence::Circle circle{
                        circleCentres[scene % std::size(circleCentres)], circleRadius,
                        circlePeriod};
                    CircleSequence sequence(photograph, kind.frameSize, circle, kind.camera, seed);
                    followers = follow(sequence, sequence.getStart(), frames, view, pathLength);
                } else {
                    const cv::Point2d centre =
                        kind.photograph
                            ? photographCentres[scene % std::size(photographCentres)]
                            : cv::Point2d(kind.frameSize.width / 2.0, kind.frameSize.height / 2.0);
                    // A straight path is centred on the way, so that the point stays well inside
                    // the frames; a circle starts at the centre.
                    const cv::Point2d start = (kind.path.motion == Motion::ConstantVelocity
                                                   ? centre - velocity * (frames / 2.0)
                                                   : centre) +
                                              kind.fromCentre;
                    SyntheticSequence sequence =
                        kind.photograph
                            ? SyntheticSequence::photograph(photograph, kind.frameSize, kind.path,
                                                            noise, seed)
                            : SyntheticSequence::texture(kind.frameSize, kind.path, noise, seed);
                    followers = follow(sequence, start, frames, view, pathLength);
                }
                for (std::size_t i = 0; i < followers.size(); ++i) {
                    const TrackingError& error = followers[i]->getError();
                    BenchReport::Accuracy& row = rows[i];
                    row.rms.push_back(error.getRms());
                    row.drift.push_back(error.getDrift());
                    row.earlyDrift.push_back(error.getEarlyDrift());
                    row.renewals += followers[i]->getRenewals();
                    row.pathLength += pathLength / scenes;
                    row.max = std::max(row.max, error.getMax());
                    row.stepRms += error.getStepRms() / scenes;
                    row.lostFrames += followers[i]->getLostFrames();
                    row.pathDifference =
                        std::max(row.pathDifference, followers[i]->getPathDifference());
                }
                std::fprintf(stderr,
                             "%-32s noise %.0f scene %d: key frame rms %.4f, No Filter, key "
                             "frame %.4f, single point %.4f; crop the whole frame in %d of %d "
                             "frames\n",
                             kind.name.c_str(), noise, scene, rows[keyFrameTracker].rms.back(),
                             rows[noFilterTracker].rms.back(), rows[referenceTracker].rms.back(),
                             followers[keyFrameTracker]->getWholeFrames(), frames + 1);
                // Where the two runs of a chain part, so that the frame can be looked at.
                for (std::size_t i = 0; i < followers.size(); ++i)
                    if (followers[i]->getPathDifference() > pathTolerance)
                        std::fprintf(stderr, "  paths of %s differ by %.3g px at frame %d\n",
                                     trackers[i].second, followers[i]->getPathDifference(),
                                     followers[i]->getPathDifferenceFrame());
            }
            for (BenchReport::Accuracy& row : rows) {
                row.referenceRms = rows[referenceTracker].meanRms();
                report.accuracy.push_back(row);
            }
        }
    }
}
