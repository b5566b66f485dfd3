#include "process/Tracker.h"

#include "geometry/Point2D.h"
#include "imaging/Serialization.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <stdexcept>

namespace {

// Checked before any work area changes, so that a refused frame leaves the tracker as it was.
void checkLayout(const Image& frame) {
    const int channels = frame.get().channels();
    if (channels != 1 && channels != 3 && channels != 4)
        throw std::runtime_error("Tracker::process - Unsupported number of channels");
    if (frame.get().depth() != CV_8U)
        throw std::runtime_error("Tracker::process - Unsupported depth");
}

// Writes the frame's region of interest into the grey image's region, which has its size. A
// one-channel frame already is a grey picture.
void convertToGrey(const Image& frame, Image& grey) {
    cv::Mat target = grey.view();
    switch (frame.get().channels()) {
    case 1:
        frame.view().copyTo(target);
        break;
    case 3:
        cv::cvtColor(frame.view(), target, cv::COLOR_BGR2GRAY);
        break;
    default:
        cv::cvtColor(frame.view(), target, cv::COLOR_BGRA2GRAY);
        break;
    }
}

} // namespace

Tracker::Tracker(unsigned searchWinSize, unsigned maxPyramidLevel, const TermCriteria& criteria)
    : Process("Tracker"), searchWinSize(searchWinSize), maxPyramidLevel(maxPyramidLevel),
      criteria(criteria) {}

void Tracker::addPoint(const Point2D& point) {
    points.push_back(point.toCvPoint2D32f());
    status.push_back(1);
}

void Tracker::clear() {
    // The capacity stays: Tracking seeds a new cluster on every frame.
    points.clear();
    status.clear();
}

Tracker::FoundPoints Tracker::foundPoints() const {
    return FoundPoints(*this);
}

void Tracker::process(Image& frame) {
    const cv::Rect region = frame.hasData() ? frame.getROI() : cv::Rect();
    // A region narrower or lower than two pixels leaves nothing to search once it is made even.
    if (points.empty() || !frame.hasData() || !previousGrey.hasData() || region != lastRegion ||
        region.width < 2 || region.height < 2) {
        restart(frame);
        return;
    }
    checkLayout(frame);
    currentGrey.reserve(region.width, region.height, 1, 0);
    convertToGrey(frame, currentGrey);

    // Both grey pictures hold the converted region at their top left.
    const cv::Rect even(0, 0, region.width & ~1, region.height & ~1);
    previousGrey.setROI(even);
    currentGrey.setROI(even);

    if (!pyramidReady || pyramidWindow != window() || pyramidLevels != levels())
        buildPyramid(previousGrey, previousPyramid);
    buildPyramid(currentGrey, currentPyramid);

    nextPoints.resize(points.size());
    // The library writes every status byte and leaves a lost point where its search ended,
    // which is where the next step searches it again.
    cv::calcOpticalFlowPyrLK(previousPyramid, currentPyramid, points, nextPoints, status,
                             cv::noArray(), window(), levels(), criteria.get());
    dropMatchesWithoutTexture();

    pyramidReady = true;
    pyramidWindow = window();
    pyramidLevels = levels();
    points.swap(nextPoints);
    previousGrey.swap(currentGrey);
    previousPyramid.swap(currentPyramid);
}

void Tracker::dropMatchesWithoutTexture() {
    // The library judges a point by the texture around it in the previous frame only, so when
    // the picture goes flat (lights out, lens covered) every point is reported found at the
    // end of a search that drifted through the flat frame. The library's own texture test,
    // run at the new positions in this frame (on level 0, towards the previous frame), marks
    // those points lost; where this frame has texture it changes nothing. No iteration is
    // asked for: the library tests the texture and the point's place before it iterates, and
    // an iteration would only test that place again (both pictures have the same size) and
    // move the point, which is not used.
    cv::calcOpticalFlowPyrLK(currentPyramid, previousPyramid, nextPoints, checkedPoints,
                             checkedStatus, cv::noArray(), window(), 0,
                             cv::TermCriteria(cv::TermCriteria::COUNT, 0, 0.0));
    for (std::size_t i = 0; i < status.size(); ++i)
        status[i] = status[i] && checkedStatus[i];
}

void Tracker::restart(const Image& frame) {
    const cv::Rect region = frame.hasData() ? frame.getROI() : cv::Rect();
    if (region.area() > 0) {
        checkLayout(frame);
        previousGrey.reserve(region.width, region.height, 1, 0);
        convertToGrey(frame, previousGrey);
    } else {
        // No picture can be made of an empty region; without one, the next step restarts too.
        Image none;
        previousGrey.swap(none);
    }
    lastRegion = region;
    pyramidReady = false;
}

void Tracker::buildPyramid(const Image& grey, std::vector<cv::Mat>& pyramid) const {
    // With the derivatives in the pyramid, the flow call computes none of its own. The level
    // 0 is always copied (never shared with the grey picture), because the grey pictures are
    // swapped and overwritten while the pyramid is kept.
    cv::buildOpticalFlowPyramid(grey.view(), pyramid, window(), levels(), true,
                                cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT, false);
}

cv::Size Tracker::window() const {
    // The library refuses windows below 3 pixels; the dialog offers 1 and 2, and a stored
    // size reduced to its low byte may be 0. The upper limit keeps the library's size
    // arithmetic within int.
    const int side = static_cast<int>(std::clamp(searchWinSize, 3u, 65535u));
    return cv::Size(side, side);
}

int Tracker::levels() const {
    // No picture has a pyramid of more levels than this; larger values mean the same.
    return static_cast<int>(std::min(maxPyramidLevel, 255u));
}

template <class Archive> void Tracker::serialize(Archive& archive, unsigned) {
    using boost::serialization::make_nvp;
    archive& make_nvp("Process", boost::serialization::base_object<Process>(*this));
    rangedNvp(archive, "Tracker", "SearchWinSize", searchWinSize, 0u, 255u);
    rangedNvp(archive, "Tracker", "MaxPyramidLevel", maxPyramidLevel, 0u, 255u);
    archive& make_nvp("TermCriteria", criteria);
    if constexpr (Archive::is_loading::value) {
        points.clear();
        status.clear();
        Image none;
        previousGrey.swap(none);
        lastRegion = cv::Rect();
        pyramidReady = false;
    }
}

ODREL_SERIALIZE_INSTANCES(Tracker);
