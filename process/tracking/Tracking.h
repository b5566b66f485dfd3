#pragma once

#include "geometry/Point2D.h"
#include "geometry/Vector2D.h"
#include "process/PointSource.h"
#include "process/Setting.h"
#include "process/filters/Preparation.h"
#include "process/tracking/KeyFrame.h"
#include "process/tracking/LostPointSearch.h"
#include "process/tracking/Tracker.h"

#include <boost/serialization/version.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

// The innermost point source: follows the user's points through the prepared frames, each as
// if it were followed alone. Every point is surrounded by a cluster of random points in a square
// window; the tracker follows the clusters of all points for one frame in one search (the frame's
// pyramid is built once for all of them), every point moves by the dominant displacement of its
// own cluster, and a new cluster is seeded around every moved point.
//
// With refinement against the key frame (the default), the moved point is only the prediction:
// the point of the frame where it was picked is searched from that key frame into the current
// frame from the prediction on, and the result is the point, so that the small errors of the
// frame-to-frame steps do not add up. The key frame is renewed with the current frame at the
// current point when the object's look has changed: when the search fails, when its result lies
// farther than renewalTolerance from the prediction, or when the match score of the two windows
// falls below the renewal threshold. Every point has its own key frame.
//
// The key frame is matched either by translation alone (the grid's dominant displacement) or,
// with the affine key frame match (the default), by warping the key frame's picture around the
// point under a turn, a growth and a shear into the frame (AffineMatch), starting from the
// prediction and the last frame's warp; the point is the warped key point. A turning or growing
// object then keeps its key frame, which is renewed only when its look changes beyond the warp.
//
// A point is lost when no point of its cluster is found or the match score falls below
// lostMatch. The message log gets the "Message" "The point was lost" once, or "The point P2 was
// lost" when several points are followed. With re-acquisition (the default) every following
// frame is searched for the key frame's picture (LostPointSearch), and where it is found beyond
// doubt the point goes on from there with the same key frame, with the "Message" "The point was
// found again" ("The point P2 was found again"). Without it, or for a point whose key frame has
// no texture, a lost point stays lost, where it was last seen, until it is picked again
// (setPoint for all, movePoint for that one), while the others go on.
//
// The points' own work of a frame (the move by the cluster's step, the key frame's match, the
// search of a lost point) runs side by side on the imaging library's threads
// (cv::parallel_for_), every point on its own state, and its results are taken in the points'
// order: the points, their qualities and the messages are those of one thread, to the bit,
// whatever the library's thread count.
//
// getPoint, isLost and getQuality() concern the lowest-numbered point followed (P1 unless it was
// removed), so that a stage of one point behaves as it always did.
class Tracking : public PointSource {
public:
    // Below this match score the window around the point no longer shows what the key frame
    // shows: the point is lost.
    static constexpr double lostMatch = 0.5;
    // A key-frame result this far (pixels) from the prediction is taken as a failed search. On
    // scenes that keep their look the two lie within 0.06 pixels of each other, and the match
    // stays above 0.96, even on noisy frames and with the default filters.
    static constexpr double renewalTolerance = 0.25;
    static constexpr double defaultRenewalThreshold = 0.93;
    // The affine match's coverage (AffineMatch::align): below lostCoverage most of the key
    // frame's picture is covered and the point is lost; the key frame is renewed only where at
    // least renewalCoverage of it is explained, so that a cover over part of the object is
    // never taken into the key frame.
    static constexpr double lostCoverage = 0.5;
    static constexpr double renewalCoverage = 0.95;

    // The stage's settings, each described once (the tracker's own are Tracker::Settings and
    // TermCriteria::Settings). The dialog shows the density in per cent.
    struct Settings {
        // The cluster's points grow with the square of the window.
        static constexpr Setting clusterWinSize{
            Setting::Kind::Count,
            "Tracking",
            "ClusterWinSize",
            20,
            0,
            50,
            "Tracking - Cluster Window Size out of range",
            "Cluster Window Size",
            "0 to 50 px: the side of the square around the point whose points are followed with "
            "it; 0 follows the point alone",
            "[px] x [px]",
            "0 to 50 px",
            1,
            1};
        static constexpr Setting clusterDensity{
            Setting::Kind::Number,
            "Tracking",
            "ClusterDensity",
            0.3,
            0,
            1,
            "Tracking - Density out of range",
            "Density",
            "0 to 100 %: the share of the cluster window's pixels followed",
            "[%]",
            "0 to 100 %",
            1,
            100};
        static constexpr Setting pixelRange{
            Setting::Kind::Count,
            "Tracking",
            "PixelRange",
            10,
            0,
            1000,
            "Tracking - Range out of range",
            "Range",
            "0 to 1000 px: how far the cluster's points may move apart from the point's own step "
            "and still count; 0 acts as 1",
            "[px]",
            "0 to 1000 px",
            1,
            1};
        static constexpr Setting keyFrameRefined{
            Setting::Kind::Switch,
            "Tracking",
            "RefineAgainstKeyFrame",
            1,
            0,
            1,
            nullptr,
            "Refine Against Key Frame",
            "Measure the point against the frame where it was picked, so that its error does not "
            "grow with the length of the recording",
            nullptr,
            nullptr,
            1,
            1};
        static constexpr Setting renewalThreshold{
            Setting::Kind::Number,
            "Tracking",
            "RenewalThreshold",
            defaultRenewalThreshold,
            0,
            1,
            "Tracking - Renewal Threshold out of range",
            "Renewal Threshold",
            "0 to 1: below this match score of the point's window against the key frame's, the "
            "key frame is renewed with the current frame",
            "[match score]",
            "0 to 1, in steps of 0.01",
            0.01,
            1};
        static constexpr Setting affineKeyFrameMatch{
            Setting::Kind::Switch,
            "Tracking",
            "AffineKeyFrameMatch",
            1,
            0,
            1,
            nullptr,
            "Affine Key Frame Match",
            "Match the key frame under a turn, a growth and a shear of the object, so that the key "
            "frame is renewed only when its look changes beyond them; off: by translation only",
            nullptr,
            nullptr,
            1,
            1};
        static constexpr Setting reacquireLostPoints{
            Setting::Kind::Switch,
            "Tracking",
            "ReacquireLostPoints",
            1,
            0,
            1,
            nullptr,
            "Re-acquire Lost Points",
            "Look for a lost point's key frame in the frames that follow and follow the point "
            "again where it is found beyond doubt",
            nullptr,
            nullptr,
            1,
            1};
        static constexpr const Setting* all[] = {
            &clusterWinSize,   &clusterDensity,      &pixelRange,         &keyFrameRefined,
            &renewalThreshold, &affineKeyFrameMatch, &reacquireLostPoints};
    };
    // The seed of a point's random cluster offsets at every setPoint, addPoint and movePoint.
    static constexpr std::uint_fast32_t randomSeed = 1;

    // How the last frame went.
    struct Quality {
        // Cluster points the tracker found, and those it searched.
        std::size_t found = 0;
        std::size_t searched = 0;
        // Normalised cross-correlation of the window around the point with the key frame's
        // (1 for the same look); 0 without a key frame.
        double match = 0.0;
        // The standard uncertainty (pixels) of the point's position against the key frame, from
        // the match's residual and the key picture's gradients (AffineMatch::getUncertainty,
        // KeyFrame::getUncertainty): the larger of its two directions. NaN without a measure.
        double sigma = std::numeric_limits<double>::quiet_NaN();
        // 1 for the frame of the pick, one more with every renewal; 0 without a key frame.
        unsigned keyFrame = 0;
        bool renewed = false;
        bool lost = false;
    };

    // Search window 24, pyramid level 3, criteria "Limit Both" with 20 iterations and epsilon
    // 0.03, cluster window 20, density 0.3, range 10.
    Tracking();
    ~Tracking() override;

    const Process* getNext() const override { return &preparation; }
    Process* getNext() override { return &preparation; }
    const Preparation& getPreparation() const { return preparation; }
    Preparation& getPreparation() { return preparation; }
    // Prepares the frame in place (unless it comes prepared), runs the tracker on it and moves
    // every point by the dominant displacement of its cluster's points found before and after the
    // step.
    void process(Image& image) override;
    // True, with the lowest-numbered point, while at least one point of its cluster is found and
    // it is not lost.
    bool getPoint(Point2D& point) const override;
    // Replaces all points by P1 at point: seeds a new cluster around it, the point itself last;
    // the next frame that is searched becomes its key frame. A point's cluster offsets come from
    // its own generator, which every pick of the point starts again from randomSeed
    // (std::minstd_rand; per cluster point the y offset is drawn first, each as the number drawn
    // modulo the window), so the same frames and pick give the same points in every stage and
    // every run, whatever other points are followed.
    void setPoint(const Point2D& point) override;
    // Empties the tracker and forgets all points; getPoint then answers false until the next
    // setPoint, and the next addPoint is P1.
    void reset() override;
    bool isLost() const override;
    void getPoints(std::vector<FollowedPoint>& points) const override;
    // How many points are followed, lost ones included.
    std::size_t getPointCount() const { return followed.size(); }
    // Picks one more point as setPoint picks P1. The host processes the frame of the pick again,
    // as after setPoint, so that a cluster outside the part of the frame the tracker holds is
    // searched from that frame.
    unsigned addPoint(const Point2D& point) override;
    void removePoint(unsigned number) override;
    void movePoint(unsigned number, const Point2D& point) override;
    // The warp of the point's look since its pick, as the affine key frame match measures it:
    // the turn in degrees (counter-clockwise as the picture shows it) and the uniform scale.
    // 0 and 1 under the translation match or before a key frame. False, values unchanged, for
    // a number not followed.
    bool getWarp(unsigned number, double& rotation, double& scale) const;
    // How the last frame went for the lowest-numbered point (all zero without points).
    const Quality& getQuality() const;
    // Writes how the last frame went for the point with that number and returns true; false,
    // quality unchanged, for a number not followed.
    bool getQuality(unsigned number, Quality& quality) const;

    const Tracker& getTracker() const { return tracker; }
    Tracker& getTracker() { return tracker; }
    // The setters of the numbers throw std::invalid_argument with the setting's range error
    // outside its range (Settings).
    // Side in pixels of the square window in which the cluster is seeded.
    unsigned getClusterWinSize() const { return clusterWinSize; }
    void setClusterWinSize(unsigned size) {
        clusterWinSize = Settings::clusterWinSize.checked(size);
    }
    // Share of the window's pixels that receive a cluster point.
    double getClusterDensity() const { return clusterDensity; }
    void setClusterDensity(double density) {
        clusterDensity = Settings::clusterDensity.checked(density);
    }
    // Width in pixels of the bins of the dominant displacement; 0 acts as 1.
    unsigned getPixelRange() const { return pixelRange; }
    void setPixelRange(unsigned range) { pixelRange = Settings::pixelRange.checked(range); }
    // Refine the point against the key frame (default on).
    bool isKeyFrameRefined() const { return keyFrameRefined; }
    void setKeyFrameRefined(bool on);
    // The match score below which the key frame is renewed, 0 to 1.
    double getRenewalThreshold() const { return renewalThreshold; }
    void setRenewalThreshold(double threshold) {
        renewalThreshold = Settings::renewalThreshold.checked(threshold);
    }
    // Match the key frame under an affine warp (default on) or by translation alone.
    bool isAffineKeyFrameMatch() const { return affineKeyFrameMatch; }
    void setAffineKeyFrameMatch(bool on);
    // Search lost points in the following frames (default on).
    bool isReacquiring() const { return reacquireLostPoints; }
    void setReacquiring(bool on);
    // Whether a lost point is being searched for: it may be found again in a following frame.
    bool isSearching() const;
    // Whether every frame is prepared whole (the default), or only the part the tracker reads
    // (Tracker::readRegion, Preparation::processPart), the rest of the frame left as it came:
    // for frames nobody sees, such as those a video plays through as fast as possible between
    // two redraws. The points are the same either way. Not stored: the program sets it.
    bool isWholeFramePrepared() const { return wholeFramePrepared; }
    void setWholeFramePrepared(bool on) { wholeFramePrepared = on; }
    class UnseenFrames;
    // Whether the frames handed in come prepared already, whole, as the Preparation stage
    // prepares them (by another thread, ahead): the stage skips its Preparation and the tracker
    // may read the whole frame. The points are the same as for the frames as they came. Not
    // stored: the program sets it, and leaves the Preparation to whoever prepares the frames.
    bool arePreparedFramesGiven() const { return preparedFramesGiven; }
    void setPreparedFramesGiven(bool on) { preparedFramesGiven = on; }
    class PreparedFrames;
    // The part of a frame (in the coordinates of its region of interest) that process() reads
    // of it: the whole region when frames are prepared whole or come prepared, otherwise what the
    // tracker reads widened by the filters' reach. A host that hands over only that part of a frame
    // gets the same points.
    cv::Rect partRead(const Image& frame) const;

    // The dominant value of one component (0 = x, 1 = y) of the displacements, which must not
    // be empty: sorted by that component, cut into bins of width range (0 acts as 1) that start
    // at the smallest value (bin 0 up to and including it plus range, each further bin the next
    // range above), the median of the bin holding the most values (the lowest of bins holding
    // equally many). Leaves the displacements sorted by that component.
    static double dominantComponent(std::vector<Vector2D>& displacements, int component,
                                    unsigned range);

    // Persistent form: "PointSource", "Preparation", "Tracker", "ClusterWinSize",
    // "ClusterDensity", "PixelRange", and from class version 1 on "RefineAgainstKeyFrame" and
    // "RenewalThreshold" (older projects load with refinement on and the default threshold), and
    // from class version 2 on "AffineKeyFrameMatch" and "ReacquireLostPoints" (older projects
    // load with both on, the defaults). The
    // point is not stored and the loaded tracker has no points, so a loaded stage reports no
    // point until the next setPoint. Loading refuses a number outside its range (Settings: a
    // cluster window above 50, a density or a renewal threshold outside 0 to 1 and a range above
    // 1000) with std::runtime_error "Tracking::serialize - <item> out of range".
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    // A tracker point found before a step, by its index among the tracker's points.
    struct Recorded {
        std::size_t index;
        Vector2D position;
    };

    // What a frame's step did to a point, noted where the points are worked on side by side and
    // acted on afterwards in the points' order, so that the messages keep their order.
    enum class Outcome { none, moved, lost, foundAgain };

    // One followed point and what is kept of it from frame to frame.
    struct Followed {
        unsigned number = 0;
        Point2D point;
        bool lost = false;
        // The next frame that is searched becomes the key frame.
        bool keyFramePending = false;
        KeyFrame keyFrame;
        // The affine match's warp of the key frame into the last frame, and the linear part of
        // the key frame against the frame of the pick (renewals multiply it on).
        AffineMatch::Warp warp;
        cv::Matx22d keyLinear = cv::Matx22d::eye();
        LostPointSearch search;
        Quality quality;
        // Draws the cluster's offsets; seeded at every pick of the point.
        std::minstd_rand random{randomSeed};
        // The point's cluster: the tracker's points from first on, count of them (0 once lost).
        std::size_t first = 0;
        std::size_t count = 0;
        Outcome outcome = Outcome::none;
        // Work areas of a step, the point's own so that the points can be worked on at once.
        std::vector<Vector2D> displacements;
        std::vector<cv::Point2f> keyDisplacements;
    };

    Followed* find(unsigned number);
    const Followed* lowest() const { return followed.empty() ? nullptr : &followed.front(); }
    // Picks the point anew at point: seeded generator, new cluster, key frame pending, un-lost.
    void pick(Followed& followed, const Point2D& point);
    // Appends the point's cluster around its position to the tracker's points.
    void seedCluster(Followed& followed);
    // Takes the point's cluster out of the tracker's points; the other clusters stay as they are.
    void dropCluster(Followed& followed);
    // What the tracker reads of the frame when frames are prepared only in part.
    cv::Rect trackersPart(const Image& frame) const;
    // Moves the point by its cluster's step and refines it against its key frame; notes the
    // outcome (moved or lost) for the point. Touches nothing but the point, so that the points
    // can be stepped at once.
    void stepPoint(Followed& followed);
    // The point of this frame from the prediction: refined against the point's key frame, which
    // is taken or renewed here. False when the point is lost.
    bool refine(Followed& followed, const Point2D& prediction, Point2D& refined);
    void lose(Followed& followed);
    // Searches the frame for the lost points' key frames; true when one was found again.
    bool reacquire(const Image& frame);
    // Searches searchGrey for the point's key frame when it is lost and searched for; notes
    // whether it was found again. Touches nothing but the point.
    void searchPoint(Followed& followed);
    // refine() by the affine match.
    bool refineAffine(Followed& followed, const Point2D& prediction, Point2D& refined);
    // Renews the point's key frame with this frame at the point.
    void renew(Followed& followed, const Point2D& at);

    Preparation preparation;
    Tracker tracker;
    unsigned clusterWinSize = static_cast<unsigned>(Settings::clusterWinSize.byDefault);
    unsigned pixelRange = static_cast<unsigned>(Settings::pixelRange.byDefault);
    double clusterDensity = Settings::clusterDensity.byDefault;
    bool keyFrameRefined = Settings::keyFrameRefined.byDefault != 0;
    bool wholeFramePrepared = true;
    bool preparedFramesGiven = false;
    double renewalThreshold = Settings::renewalThreshold.byDefault;
    bool affineKeyFrameMatch = Settings::affineKeyFrameMatch.byDefault != 0;
    bool reacquireLostPoints = Settings::reacquireLostPoints.byDefault != 0;
    // By increasing number.
    std::vector<Followed> followed;
    // The highest number used since the last setPoint.
    unsigned highestNumber = 0;

    // Work areas of a step, kept from frame to frame.
    std::vector<Recorded> recorded;
    std::vector<cv::Point2f> kept;
    cv::Mat searchGrey;
};

BOOST_CLASS_VERSION(Tracking, 2)

// While it lives, the frames that the stage processes are prepared only where the tracker reads
// them; afterwards every frame is prepared whole again, also when processing threw.
class Tracking::UnseenFrames {
public:
    explicit UnseenFrames(Tracking& tracking) : tracking(tracking) {
        tracking.setWholeFramePrepared(false);
    }
    ~UnseenFrames() { tracking.setWholeFramePrepared(true); }
    UnseenFrames(const UnseenFrames&) = delete;
    UnseenFrames& operator=(const UnseenFrames&) = delete;

private:
    Tracking& tracking;
};

// While it lives, the stage takes frames that are prepared already (setPreparedFramesGiven);
// afterwards it prepares them itself again, also when processing threw.
class Tracking::PreparedFrames {
public:
    explicit PreparedFrames(Tracking& tracking) : tracking(tracking) {
        tracking.setPreparedFramesGiven(true);
    }
    ~PreparedFrames() { tracking.setPreparedFramesGiven(false); }
    PreparedFrames(const PreparedFrames&) = delete;
    PreparedFrames& operator=(const PreparedFrames&) = delete;

private:
    Tracking& tracking;
};
