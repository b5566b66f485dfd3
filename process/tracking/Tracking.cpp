#include "process/tracking/Tracking.h"

#include "imaging/Image.h"
#include "imaging/Serialization.h"
#include "process/MessageLog.h"
#include "process/tracking/TermCriteria.h"

#include <boost/serialization/string.hpp>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// The search against the key frame starts within a pixel of the point and moves one point, so it
// can afford to stop only at a hundredth of the default epsilon.
const cv::TermCriteria refinementCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30,
                                          0.001);

// Runs step(i) for every point index below count on the library's threads. The body is a loop
// object of the library's own kind rather than a std::function, which would allocate for a
// lambda that holds more than a pointer.
template <class Step> class EachPoint : public cv::ParallelLoopBody {
public:
    explicit EachPoint(const Step& step) : step(step) {}
    void operator()(const cv::Range& range) const override {
        for (int i = range.start; i < range.end; ++i)
            step(static_cast<std::size_t>(i));
    }

private:
    const Step& step;
};

template <class Step> void forEachPoint(std::size_t count, const Step& step) {
    // One point is worked on here, without waking the library's threads.
    if (count == 1) {
        step(0);
        return;
    }
    // One stripe per point: the points' work differs (a lost point's search reads the whole
    // frame), so the library hands them out one by one.
    if (count > 1)
        cv::parallel_for_(cv::Range(0, static_cast<int>(count)), EachPoint<Step>(step),
                          static_cast<double>(count));
}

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
    if (preparedFramesGiven) {
        if (image.hasData())
            readable = cv::Rect(cv::Point(), image.getROI().size());
    } else if (wholeFramePrepared) {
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

    forEachPoint(followed.size(), [this](std::size_t i) { stepPoint(followed[i]); });
    bool moved = false;
    for (Followed& f : followed) {
        if (f.outcome == Outcome::lost)
            lose(f);
        else if (f.outcome == Outcome::moved)
            moved = true;
    }
    const std::vector<cv::Point2f>& points = tracker.getPoints();
    if (isSearching() && reacquire(image))
        moved = true;
    else if (points.empty())
        return;
    // New clusters around the moved points and those found again, each drawn from its own
    // point's generator; the clusters of lost points go, so that nothing moves them on.
    tracker.clear();
    for (Followed& f : followed)
        if (!f.lost)
            seedCluster(f);
    // The new clusters are searched from this frame in the next step.
    if (moved)
        tracker.cover(image, readable);
}

void Tracking::stepPoint(Followed& f) {
    const std::vector<cv::Point2f>& points = tracker.getPoints();
    const std::vector<unsigned char>& status = tracker.getStatus();
    f.outcome = Outcome::none;
    f.quality.found = 0;
    f.quality.searched = f.count;
    f.quality.renewed = false;
    // A lost point has no cluster: nothing moves it.
    if (f.count == 0)
        return;
    // Both sequences run in the order of the tracker's points.
    std::vector<Vector2D>& displacements = f.displacements;
    displacements.clear();
    auto before =
        std::lower_bound(recorded.begin(), recorded.end(), f.first,
                         [](const Recorded& r, std::size_t index) { return r.index < index; });
    for (std::size_t i = f.first; i < f.first + f.count; ++i) {
        if (!status[i])
            continue;
        ++f.quality.found;
        while (before != recorded.end() && before->index < i)
            ++before;
        if (before != recorded.end() && before->index == i)
            displacements.push_back(Vector2D(points[i].x, points[i].y) - before->position);
    }
    // The cluster was followed and none of its points was found again.
    if (displacements.empty()) {
        f.outcome = Outcome::lost;
        return;
    }
    const double dx = dominantComponent(displacements, 0, pixelRange);
    const double dy = dominantComponent(displacements, 1, pixelRange);
    const Point2D prediction(f.point.getX() + dx, f.point.getY() + dy);
    Point2D at = prediction;
    if (keyFrameRefined && !refine(f, prediction, at)) {
        f.outcome = Outcome::lost;
        return;
    }
    f.point = at;
    f.outcome = Outcome::moved;
}

bool Tracking::isSearching() const {
    for (const Followed& f : followed)
        if (f.lost && f.search.isActive())
            return true;
    return false;
}

bool Tracking::reacquire(const Image& frame) {
    Tracker::convertRegion(frame, searchGrey);
    forEachPoint(followed.size(), [this](std::size_t i) { searchPoint(followed[i]); });
    bool found = false;
    for (Followed& f : followed) {
        if (f.outcome != Outcome::foundAgain)
            continue;
        found = true;
        MessageLog::instance().write(
            "Message", followed.size() == 1
                           ? std::string("The point was found again")
                           : "The point " + FollowedPoint{f.number, f.point, false}.name() +
                                 " was found again");
    }
    return found;
}

void Tracking::searchPoint(Followed& f) {
    cv::Point2f at;
    double score = 0.0;
    if (!f.lost || !f.search.isActive() || !f.search.search(searchGrey, at, score))
        return;
    // The place found is refined by the affine match in this frame. The point goes on from
    // there against the same key frame, so that its series goes on with the error it had.
    AffineMatch::Warp warp = f.warp;
    warp.point = at;
    double match = 0.0;
    double coverage = 0.0;
    double sigma = std::numeric_limits<double>::quiet_NaN();
    if (f.keyFrame.align(searchGrey, cv::Point(), warp, match, coverage) &&
        coverage >= lostCoverage && match >= lostMatch &&
        cv::norm(warp.point - cv::Point2d(at)) <= 1.0) {
        at = cv::Point2f(warp.point);
        score = match;
        sigma = f.keyFrame.getAlignUncertainty();
        if (affineKeyFrameMatch)
            f.warp = warp;
    }
    f.point = Point2D(at);
    f.lost = false;
    f.quality.lost = false;
    f.quality.match = score;
    f.quality.sigma = sigma;
    f.outcome = Outcome::foundAgain;
}

cv::Rect Tracking::trackersPart(const Image& frame) const {
    // A lost point is searched for in the whole frame.
    if (isSearching())
        return cv::Rect(cv::Point(), frame.hasData() ? frame.getROI().size() : cv::Size());
    // Every new cluster lies within its window around its moved point, which is one of the
    // points moved.
    return tracker.readRegion(frame, static_cast<int>(clusterWinSize));
}

cv::Rect Tracking::partRead(const Image& frame) const {
    const cv::Rect whole(cv::Point(), frame.hasData() ? frame.getROI().size() : cv::Size());
    return wholeFramePrepared || preparedFramesGiven
               ? whole
               : preparation.partRead(frame, trackersPart(frame));
}

bool Tracking::refine(Followed& f, const Point2D& prediction, Point2D& refined) {
    // After a restart (the first frame, a frame of another size) there is no pyramid of this
    // frame: the prediction stands, and the key frame is taken from the next frame searched.
    if (!tracker.isPyramidReady()) {
        f.keyFramePending = true;
        return true;
    }
    const std::vector<cv::Mat>& pyramid = tracker.getPyramid();
    const cv::Point origin = tracker.getCrop().tl();
    const cv::Point2f predicted = prediction.toCvPoint2D32f();
    const cv::Size window = tracker.window();
    Quality& quality = f.quality;
    KeyFrame& keyFrame = f.keyFrame;
    if (f.keyFramePending || !keyFrame.isSet() || keyFrame.getWindow() != window) {
        keyFrame.take(pyramid, origin, predicted, window, clusterWinSize);
        f.keyFramePending = false;
        f.warp = AffineMatch::Warp();
        f.keyLinear = cv::Matx22d::eye();
        ++quality.keyFrame;
        quality.match = keyFrame.match(pyramid[0], origin, predicted);
        // The point of the key frame is where it is by definition: no match measured it.
        quality.sigma = std::numeric_limits<double>::quiet_NaN();
        // The window of a point picked on a flat patch has no look to follow.
        return quality.match >= lostMatch;
    }
    if (affineKeyFrameMatch)
        return refineAffine(f, prediction, refined);
    // The grid's dominant displacement from the key frame, as the cluster's is taken from the
    // last frame, leaves out grid points that the search took elsewhere.
    std::vector<Vector2D>& displacements = f.displacements;
    keyFrame.search(pyramid, origin, predicted, refinementCriteria, f.keyDisplacements);
    displacements.clear();
    for (const cv::Point2f& d : f.keyDisplacements)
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
    quality.sigma = keyFrame.getUncertainty();
    if (quality.match < lostMatch)
        return false;
    if (!agreed || quality.match < renewalThreshold)
        renew(f, at);
    refined = at;
    return true;
}

bool Tracking::refineAffine(Followed& f, const Point2D& prediction, Point2D& refined) {
    const std::vector<cv::Mat>& pyramid = tracker.getPyramid();
    const cv::Point origin = tracker.getCrop().tl();
    Quality& quality = f.quality;
    // From the prediction, with the object turned and grown as in the last frame.
    AffineMatch::Warp warp = f.warp;
    warp.point = cv::Point2d(prediction.getX(), prediction.getY());
    double match = 0.0;
    double coverage = 0.0;
    bool aligned = f.keyFrame.align(pyramid[0], origin, warp, match, coverage);
    // Most of the picture covered, or the frame gone flat: the point is not in view.
    if (coverage < lostCoverage)
        return false;
    const Point2D found(warp.point.x, warp.point.y);
    // The search converges within the search window's reach of its start; a result beyond is
    // a search that went astray.
    aligned = aligned && found.distance(prediction) <= tracker.window().width / 2.0;
    if (!aligned) {
        // As the translation match does: the prediction stands and the key frame is renewed
        // there, unless its look is gone.
        quality.match = f.keyFrame.match(pyramid[0], origin, prediction.toCvPoint2D32f());
        quality.sigma = f.keyFrame.getUncertainty();
        if (quality.match < lostMatch)
            return false;
        renew(f, prediction);
        refined = prediction;
        return true;
    }
    quality.match = match;
    quality.sigma = f.keyFrame.getAlignUncertainty();
    if (match < lostMatch)
        return false;
    f.warp = warp;
    // The cover of a part of the picture lowers the match too; only a look the warp does not
    // explain all over renews the key frame.
    if (match < renewalThreshold && coverage >= renewalCoverage)
        renew(f, found);
    refined = found;
    return true;
}

void Tracking::renew(Followed& f, const Point2D& at) {
    f.keyFrame.take(tracker.getPyramid(), tracker.getCrop().tl(), at.toCvPoint2D32f(),
                    tracker.window(), clusterWinSize);
    // The new key frame shows the object as the last warp had it.
    f.keyLinear = f.warp.linear * f.keyLinear;
    f.warp = AffineMatch::Warp();
    ++f.quality.keyFrame;
    f.quality.renewed = true;
}

void Tracking::lose(Followed& f) {
    // The point stays where it was last seen; its cluster is not seeded again.
    f.count = 0;
    f.quality.match = 0.0;
    f.quality.sigma = std::numeric_limits<double>::quiet_NaN();
    if (f.lost)
        return;
    f.lost = true;
    f.quality.lost = true;
    if (reacquireLostPoints && keyFrameRefined && f.keyFrame.hasPicture())
        f.search.start(f.keyFrame.getPicture(), f.keyFrame.getPictureCentre(),
                       f.point.toCvPoint2D32f());
    // A stage of one point speaks of "the point", as it always did.
    MessageLog::instance().write(
        "Message",
        followed.size() == 1
            ? std::string("The point was lost")
            : "The point " + FollowedPoint{f.number, f.point, true}.name() + " was lost");
}

Tracking::Followed* Tracking::find(unsigned number) {
    for (Followed& f : followed)
        if (f.number == number)
            return &f;
    return nullptr;
}

bool Tracking::getPoint(Point2D& p) const {
    const Followed* f = lowest();
    if (f == nullptr || f->lost)
        return false;
    const std::vector<unsigned char>& status = tracker.getStatus();
    for (std::size_t i = f->first; i < f->first + f->count && i < status.size(); ++i)
        if (status[i]) {
            p = f->point;
            return true;
        }
    return false;
}

bool Tracking::isLost() const {
    const Followed* f = lowest();
    return f != nullptr && f->lost;
}

void Tracking::getPoints(std::vector<FollowedPoint>& points) const {
    points.clear();
    const double none = std::numeric_limits<double>::quiet_NaN();
    for (const Followed& f : followed) {
        const bool measured = keyFrameRefined && f.keyFrame.isSet();
        FollowedPoint point{f.number, f.point, f.lost, measured ? f.quality.match : none,
                            measured ? f.quality.sigma : none};
        // Only the affine match measures a warp: the translation match's 0 and 1 are what it
        // assumes, not what it saw.
        if (measured && affineKeyFrameMatch) {
            AffineMatch::Warp warp;
            warp.linear = f.warp.linear * f.keyLinear;
            point.rotation = warp.rotation();
            point.scale = warp.scale();
        }
        points.push_back(point);
    }
}

bool Tracking::getWarp(unsigned number, double& rotation, double& scale) const {
    for (const Followed& f : followed)
        if (f.number == number) {
            AffineMatch::Warp warp;
            if (affineKeyFrameMatch && keyFrameRefined && f.keyFrame.isSet())
                warp.linear = f.warp.linear * f.keyLinear;
            rotation = warp.rotation();
            scale = warp.scale();
            return true;
        }
    return false;
}

const Tracking::Quality& Tracking::getQuality() const {
    static const Quality none;
    const Followed* f = lowest();
    return f == nullptr ? none : f->quality;
}

bool Tracking::getQuality(unsigned number, Quality& quality) const {
    for (const Followed& f : followed)
        if (f.number == number) {
            quality = f.quality;
            return true;
        }
    return false;
}

void Tracking::setPoint(const Point2D& p) {
    // The first point's work areas (its key frame's pictures) are kept from pick to pick.
    followed.resize(1);
    tracker.clear();
    highestNumber = 1;
    followed.front().number = 1;
    pick(followed.front(), p);
}

unsigned Tracking::addPoint(const Point2D& p) {
    if (followed.size() >= maxPoints)
        throw std::length_error("PointSource - Too many points");
    followed.emplace_back();
    followed.back().number = ++highestNumber;
    pick(followed.back(), p);
    return highestNumber;
}

void Tracking::removePoint(unsigned number) {
    Followed* f = find(number);
    if (f == nullptr)
        return;
    dropCluster(*f);
    followed.erase(followed.begin() + (f - followed.data()));
}

void Tracking::movePoint(unsigned number, const Point2D& p) {
    Followed* f = find(number);
    if (f == nullptr)
        return;
    dropCluster(*f);
    pick(*f, p);
}

void Tracking::pick(Followed& f, const Point2D& p) {
    f.point = p;
    // Every pick draws the same clusters from the same frames, whatever came before it, whatever
    // other points are followed and whichever stage it is.
    f.random.seed(randomSeed);
    seedCluster(f);
    f.lost = false;
    f.search.stop();
    f.keyFrame.clear();
    f.keyFramePending = true;
    f.quality = Quality();
}

void Tracking::setKeyFrameRefined(bool on) {
    if (on && !keyFrameRefined)
        for (Followed& f : followed)
            f.keyFramePending = true;
    keyFrameRefined = on;
}

void Tracking::setAffineKeyFrameMatch(bool on) {
    // The other match starts from a key frame of its own.
    if (on != affineKeyFrameMatch)
        for (Followed& f : followed)
            f.keyFramePending = true;
    affineKeyFrameMatch = on;
}

void Tracking::setReacquiring(bool on) {
    if (!on)
        for (Followed& f : followed)
            f.search.stop();
    reacquireLostPoints = on;
}

void Tracking::seedCluster(Followed& f) {
    f.first = tracker.getPoints().size();
    const Point2D centre = f.point;
    const unsigned size = clusterWinSize;
    const unsigned half = size / 2;
    // A density that is not a finite number gives no count; it adds no points either.
    const double count = std::trunc((size * clusterDensity) * size);
    if (std::isfinite(count))
        for (double added = 0; added < count; ++added) {
            const unsigned dy = static_cast<unsigned>(f.random() % size);
            const unsigned dx = static_cast<unsigned>(f.random() % size);
            tracker.addPoint(Point2D(centre.getX() - half + dx, centre.getY() - half + dy));
        }
    tracker.addPoint(centre);
    f.count = tracker.getPoints().size() - f.first;
}

void Tracking::dropCluster(Followed& f) {
    if (f.count == 0)
        return;
    // The tracker appends only, so the others' points are added again without the range; every
    // point between two steps counts as found.
    kept = tracker.getPoints();
    tracker.clear();
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (i < f.first || i >= f.first + f.count)
            tracker.addPoint(Point2D(kept[i]));
    for (Followed& other : followed)
        if (other.count > 0 && other.first > f.first)
            other.first -= f.count;
    f.count = 0;
}

void Tracking::reset() {
    tracker.clear();
    followed.clear();
    highestNumber = 0;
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
    if (version >= 2) {
        rangedNvp(archive, Settings::affineKeyFrameMatch, affineKeyFrameMatch);
        rangedNvp(archive, Settings::reacquireLostPoints, reacquireLostPoints);
    } else if constexpr (Archive::is_loading::value) {
        affineKeyFrameMatch = Settings::affineKeyFrameMatch.byDefault != 0;
        reacquireLostPoints = Settings::reacquireLostPoints.byDefault != 0;
    }
    if constexpr (Archive::is_loading::value)
        reset();
}

ODREL_SERIALIZE_INSTANCES(Tracking);
