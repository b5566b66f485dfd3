#include "process/tracking/Tracking.h"

#include "imaging/Image.h"
#include "imaging/Serialization.h"
#include "process/MessageLog.h"
#include "process/tracking/TermCriteria.h"

#include <boost/serialization/string.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The search against the key frame starts within a pixel of the point and moves one point, so it
// can afford to stop only at a hundredth of the default epsilon.
const cv::TermCriteria refinementCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30,
                                          0.001);

} // namespace

Tracking::Tracking()
    : PointSource("Tracking"),
      tracker(static_cast<unsigned>(Tracker::Settings::searchWinSize.byDefault),
              static_cast<unsigned>(Tracker::Settings::maxPyramidLevel.byDefault),
              TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS,
                           static_cast<int>(TermCriteria::Settings::maxIterations.byDefault),
                           TermCriteria::Settings::epsilon.byDefault)) {}

Tracking::~Tracking() = default;

void Tracking::process(Image& image) {
    // What the tracker may read of the prepared frame.
    cv::Rect readable;
    if (wholeFramePrepared) {
        Process::process(image);
        if (image.hasData())
            readable = cv::Rect(cv::Point(), image.getROI().size());
    } else {
        readable = preparation.processPart(image, trackersPart(image));
    }
    if (!image.hasData())
        return;
    recorded.clear();
    for (const Tracker::FoundPoint found : tracker.foundPoints())
        recorded.push_back({found.index, Vector2D(found.position.x, found.position.y)});

    tracker.track(image);

    quality.found = 0;
    quality.searched = tracker.getPoints().size();
    quality.renewed = false;
    // Both sequences run in the order of the tracker's points.
    displacements.clear();
    auto before = recorded.begin();
    for (const Tracker::FoundPoint found : tracker.foundPoints()) {
        ++quality.found;
        while (before != recorded.end() && before->index < found.index)
            ++before;
        if (before != recorded.end() && before->index == found.index)
            displacements.push_back(Vector2D(found.position.x, found.position.y) -
                                    before->position);
    }
    // Nothing was followed into this frame: no point was picked, or the point is lost.
    if (recorded.empty())
        return;
    // Points were followed and none of them was found again.
    if (displacements.empty()) {
        lose();
        return;
    }
    const double dx = dominantComponent(displacements, 0, pixelRange);
    const double dy = dominantComponent(displacements, 1, pixelRange);
    const Point2D prediction(point.getX() + dx, point.getY() + dy);
    Point2D moved = prediction;
    if (keyFrameRefined && !refine(prediction, moved)) {
        lose();
        return;
    }
    point = moved;
    seedCluster(point);
    // The new cluster is searched from this frame in the next step.
    tracker.cover(image, readable);
}

cv::Rect Tracking::trackersPart(const Image& frame) const {
    // The new cluster lies within its window around the moved point, which is one of the
    // points moved.
    return tracker.readRegion(frame, static_cast<int>(clusterWinSize));
}

cv::Rect Tracking::partRead(const Image& frame) const {
    const cv::Rect whole(cv::Point(), frame.hasData() ? frame.getROI().size() : cv::Size());
    return wholeFramePrepared ? whole : preparation.partRead(frame, trackersPart(frame));
}

bool Tracking::refine(const Point2D& prediction, Point2D& refined) {
    // After a restart (the first frame, a frame of another size) there is no pyramid of this
    // frame: the prediction stands, and the key frame is taken from the next frame searched.
    if (!tracker.isPyramidReady()) {
        keyFramePending = true;
        return true;
    }
    const std::vector<cv::Mat>& pyramid = tracker.getPyramid();
    const cv::Point origin = tracker.getCrop().tl();
    const cv::Point2f predicted = prediction.toCvPoint2D32f();
    const cv::Size window = tracker.window();
    if (keyFramePending || !keyFrame.isSet() || keyFrame.getWindow() != window) {
        keyFrame.take(pyramid, origin, predicted, window, clusterWinSize);
        keyFramePending = false;
        ++quality.keyFrame;
        quality.match = keyFrame.match(pyramid[0], origin, predicted);
        // The window of a point picked on a flat patch has no look to follow.
        return quality.match >= lostMatch;
    }
    // The grid's dominant displacement from the key frame, as the cluster's is taken from the
    // last frame, leaves out grid points that the search took elsewhere.
    keyFrame.search(pyramid, origin, predicted, refinementCriteria, keyDisplacements);
    displacements.clear();
    for (const cv::Point2f& d : keyDisplacements)
        displacements.push_back(Vector2D(d.x, d.y));
    Point2D at = prediction;
    bool agreed = false;
    if (!displacements.empty()) {
        const cv::Point2f key = keyFrame.getPoint();
        const Point2D found(key.x + dominantComponent(displacements, 0, pixelRange),
                            key.y + dominantComponent(displacements, 1, pixelRange));
        // A result far from the prediction is a search that the changed look misled; the
        // prediction, which the cluster's step found, stands.
        agreed = found.distance(prediction) <= renewalTolerance;
        if (agreed)
            at = found;
    }
    quality.match = keyFrame.match(pyramid[0], origin, at.toCvPoint2D32f());
    if (quality.match < lostMatch)
        return false;
    if (!agreed || quality.match < renewalThreshold) {
        keyFrame.take(pyramid, origin, at.toCvPoint2D32f(), window, clusterWinSize);
        ++quality.keyFrame;
        quality.renewed = true;
    }
    refined = at;
    return true;
}

void Tracking::lose() {
    // The point stays where it was last seen; the cluster goes, so that nothing moves it on.
    tracker.clear();
    quality.match = 0.0;
    if (lost)
        return;
    lost = true;
    quality.lost = true;
    MessageLog::instance().write("Message", std::string("The point was lost"));
}

bool Tracking::getPoint(Point2D& p) const {
    if (lost || tracker.foundPoints().empty())
        return false;
    p = point;
    return true;
}

void Tracking::setPoint(const Point2D& p) {
    point = p;
    // Every pick draws the same clusters from the same frames, whatever came before it and
    // whichever stage it is.
    clusterRandom.seed(randomSeed);
    seedCluster(point);
    lost = false;
    keyFrame.clear();
    keyFramePending = true;
    quality = Quality();
}

void Tracking::setKeyFrameRefined(bool on) {
    if (on && !keyFrameRefined)
        keyFramePending = true;
    keyFrameRefined = on;
}

void Tracking::seedCluster(const Point2D& centre) {
    tracker.clear();
    const unsigned size = clusterWinSize;
    const unsigned half = size / 2;
    // A density that is not a finite number gives no count; it adds no points either.
    const double count = std::trunc((size * clusterDensity) * size);
    if (std::isfinite(count))
        for (double added = 0; added < count; ++added) {
            const unsigned dy = static_cast<unsigned>(clusterRandom() % size);
            const unsigned dx = static_cast<unsigned>(clusterRandom() % size);
            tracker.addPoint(Point2D(centre.getX() - half + dx, centre.getY() - half + dy));
        }
    tracker.addPoint(centre);
}

void Tracking::reset() {
    tracker.clear();
    keyFrame.clear();
    keyFramePending = false;
    lost = false;
    quality = Quality();
}

double Tracking::dominantComponent(std::vector<Vector2D>& displacements, int component,
                                   unsigned range) {
    const double width = range == 0 ? 1.0 : range;
    std::sort(
        displacements.begin(), displacements.end(),
        [component](const Vector2D& a, const Vector2D& b) { return a[component] < b[component]; });
    const auto above = [component](double edge, const Vector2D& v) { return edge < v[component]; };
    auto best = displacements.begin();
    auto bestEnd = displacements.begin();
    // The edges are accumulated, one addition per bin, from the smallest value; an empty bin
    // costs one search and is never chosen, since bin 0 holds at least the smallest value.
    double edge = displacements.front()[component];
    for (auto bin = displacements.begin(); bin != displacements.end();) {
        edge += width;
        const auto binEnd = std::upper_bound(bin, displacements.end(), edge, above);
        if (binEnd - bin > bestEnd - best) {
            best = bin;
            bestEnd = binEnd;
        }
        bin = binEnd;
    }
    const auto count = bestEnd - best;
    const auto middle = best + count / 2;
    if (count % 2 == 1)
        return (*middle)[component];
    return ((*(middle - 1))[component] + (*middle)[component]) / 2;
}

template <class Archive> void Tracking::serialize(Archive& archive, unsigned version) {
    using boost::serialization::make_nvp;
    checkClassVersion(archive, "Tracking", version, boost::serialization::version<Tracking>::value);
    archive& make_nvp("PointSource", boost::serialization::base_object<PointSource>(*this));
    archive& make_nvp("Preparation", preparation);
    archive& make_nvp("Tracker", tracker);
    rangedNvp(archive, Settings::clusterWinSize, clusterWinSize);
    rangedNvp(archive, Settings::clusterDensity, clusterDensity);
    rangedNvp(archive, Settings::pixelRange, pixelRange);
    if (version >= 1) {
        rangedNvp(archive, Settings::keyFrameRefined, keyFrameRefined);
        rangedNvp(archive, Settings::renewalThreshold, renewalThreshold);
    } else if constexpr (Archive::is_loading::value) {
        keyFrameRefined = Settings::keyFrameRefined.byDefault != 0;
        renewalThreshold = Settings::renewalThreshold.byDefault;
    }
    if constexpr (Archive::is_loading::value)
        reset();
}

ODREL_SERIALIZE_INSTANCES(Tracking);
