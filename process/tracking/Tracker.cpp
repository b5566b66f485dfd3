#include "process/tracking/Tracker.h"

#include "geometry/Point2D.h"
#include "imaging/Serialization.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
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

// Writes the part (in the coordinates of the frame's region of interest) into the grey image's
// region, which has its size. A one-channel frame already is a grey picture.
void convertToGrey(const Image& frame, const cv::Rect& part, Image& grey) {
    cv::Mat target = grey.view();
    const cv::Mat source = frame.view()(part);
    switch (frame.get().channels()) {
    case 1:
        source.copyTo(target);
        break;
    case 3:
        cv::cvtColor(source, target, cv::COLOR_BGR2GRAY);
        break;
    default:
        cv::cvtColor(source, target, cv::COLOR_BGRA2GRAY);
        break;
    }
}

} // namespace

Tracker::Tracker(unsigned searchWinSize, unsigned maxPyramidLevel, const TermCriteria& criteria)
    : Process("Tracker"), searchWinSize(searchWinSize), maxPyramidLevel(maxPyramidLevel),
      criteria(criteria) {}

void Tracker::convertRegion(const Image& frame, cv::Mat& grey) {
    checkLayout(frame);
    const cv::Rect region = frame.getROI();
    grey.create(region.size(), CV_8UC1);
    Image target(grey);
    convertToGrey(frame, cv::Rect(cv::Point(), region.size()), target);
}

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
    if (track(frame))
        cover(frame);
}

bool Tracker::searches(const Image& frame) const {
    const cv::Rect region = frame.hasData() ? frame.getROI() : cv::Rect();
    // A region narrower or lower than two pixels leaves nothing to search once it is made even.
    return !points.empty() && frame.hasData() && previousGrey.hasData() && region == lastRegion &&
           region.width >= 2 && region.height >= 2;
}

bool Tracker::track(const Image& frame) {
    if (!searches(frame)) {
        restart(frame);
        return false;
    }
    const cv::Rect region = frame.getROI();
    checkLayout(frame);
    // The pictures are made even in width and height.
    const cv::Rect area(0, 0, region.width & ~1, region.height & ~1);
    const cv::Rect needed = neededBox(area);
    // Points set beyond the stored picture (a pick elsewhere) cannot be searched from it. The
    // program processes the frame of a click again, so the step then runs from this frame to
    // itself, as it would with the whole frame stored.
    if ((needed & crop) != needed)
        store(frame, area, chooseCrop(area, needed));
    currentGrey.reserve(crop.width, crop.height, 1, 0);
    convertToGrey(frame, crop, currentGrey);
    previousGrey.setROI(cv::Rect(cv::Point(), crop.size()));

    if (!pyramidReady || pyramidWindow != window() || pyramidLevels != levels())
        buildPyramid(previousGrey, previousPyramid);
    buildPyramid(currentGrey, currentPyramid);

    // The library takes the points in the pictures' coordinates.
    const cv::Point2f origin(crop.tl());
    const std::vector<cv::Point2f>* from = &points;
    if (crop.tl() != cv::Point()) {
        cropPoints.resize(points.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            cropPoints[i] = points[i] - origin;
        from = &cropPoints;
    }
    nextPoints.resize(points.size());
    // The library writes every status byte and leaves a lost point where its search ended,
    // which is where the next step searches it again.
    cv::calcOpticalFlowPyrLK(previousPyramid, currentPyramid, *from, nextPoints, status,
                             cv::noArray(), window(), levels(), criteria.get());
    dropMatchesWithoutTexture();
    if (from != &points)
        for (cv::Point2f& moved : nextPoints)
            moved += origin;

    pyramidReady = true;
    pyramidWindow = window();
    pyramidLevels = levels();
    points.swap(nextPoints);
    previousGrey.swap(currentGrey);
    previousPyramid.swap(currentPyramid);
    return true;
}

void Tracker::cover(const Image& frame) {
    const cv::Rect region = frame.hasData() ? frame.getROI() : cv::Rect();
    cover(frame, cv::Rect(cv::Point(), region.size()));
}

void Tracker::cover(const Image& frame, const cv::Rect& readable) {
    if (!searches(frame))
        return;
    const cv::Rect area(0, 0, lastRegion.width & ~1, lastRegion.height & ~1);
    const cv::Rect needed = neededBox(area);
    const cv::Rect wanted = chooseCrop(area, needed);
    // Only a crop of prepared pixels can be stored.
    if ((wanted & readable) != wanted)
        return;
    // After a restart the stored picture is the whole area, and points that a step took far
    // away widen the crop: it shrinks to what the points need here.
    if ((needed & crop) != needed || (crop == area && wanted != area) ||
        crop.area() > 2 * wanted.area())
        store(frame, area, wanted);
}

cv::Rect Tracker::readRegion(const Image& frame, int spread) const {
    const cv::Rect region = frame.hasData() ? frame.getROI() : cv::Rect();
    const cv::Rect whole(cv::Point(), region.size());
    if (!cropped || !searches(frame))
        return whole;
    const cv::Rect area(0, 0, region.width & ~1, region.height & ~1);
    const cv::Rect needed = neededBox(area);
    const cv::Rect stepCrop = (needed & crop) == needed ? crop : chooseCrop(area, needed);
    if (stepCrop == area)
        return whole;
    // The points move by up to what the needed box allows for, half a search window at the
    // coarsest level, and the points set after the step lie up to spread beyond the moved
    // ones: after the step they lie within the points' bounds widened by both.
    const int scale = 1 << builtLevels(area.size());
    const double grow = window().width / 2 * scale + 1 + std::max(spread, 0);
    const cv::Rect2d bounds = pointBounds();
    const double left = bounds.x - grow;
    const double top = bounds.y - grow;
    const double right = bounds.br().x + grow;
    const double bottom = bounds.br().y + grow;
    // The crop that cover() chooses for any of those points lies within the one it chooses for
    // the largest box they can need, unless it chooses the whole area instead: where that crop
    // would cover more than two thirds of the area, or where the box of fewer points, down to
    // a single one at a corner of the bounds, gives a crop whose pyramid stops a level earlier
    // (next to the frame's edge or beyond it). That one point lies within spread of a point
    // found, and the library finds points only up to half a window beyond the picture. The
    // whole frame is read then.
    const cv::Rect widest = chooseCrop(area, boxAround(left, top, right, bottom, area));
    if (widest == area)
        return whole;
    const double beyond = window().width / 2 + std::max(spread, 0);
    for (const double x : {std::max(left, -beyond), std::min(right, area.br().x + beyond)})
        for (const double y : {std::max(top, -beyond), std::min(bottom, area.br().y + beyond)})
            if (chooseCrop(area, boxAround(x, y, x, y, area)) == area)
                return whole;
    return (stepCrop | widest) & whole;
}

cv::Rect2d Tracker::pointBounds() const {
    float left = points.front().x;
    float right = left;
    float top = points.front().y;
    float bottom = top;
    for (const cv::Point2f& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return cv::Rect2d(left, top, right - left, bottom - top);
}

cv::Rect Tracker::neededBox(const cv::Rect& area) const {
    // A point that is not a finite number is outside every picture.
    for (const cv::Point2f& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return area;
    const cv::Rect2d bounds = pointBounds();
    return boxAround(bounds.x, bounds.y, bounds.br().x, bounds.br().y, area);
}

cv::Rect Tracker::boxAround(double left, double top, double right, double bottom,
                            const cv::Rect& area) const {
    // The search at level L reads the window, one pixel more for interpolation, and the
    // pixels whose value depends on the crop's edge (pyrDown's 5 taps and the derivatives'
    // 3 reach at most 4 pixels into a level), all at the scale of that level, around a
    // position that the motion took up to a search window of the coarsest level away.
    const double scale = std::ldexp(1.0, builtLevels(area.size()));
    const double half = window().width / 2;
    const double reach = half * scale + (half + 1 + 4) * scale;
    const double x0 = std::floor(left - reach);
    const double y0 = std::floor(top - reach);
    const double x1 = std::ceil(right + reach) + 1;
    const double y1 = std::ceil(bottom + reach) + 1;
    if (x1 <= area.x || y1 <= area.y || x0 >= area.br().x || y0 >= area.br().y)
        return area;
    const auto clampTo = [](double value, int low, int high) {
        return static_cast<int>(
            std::clamp(value, static_cast<double>(low), static_cast<double>(high)));
    };
    const int xa = clampTo(x0, area.x, area.br().x);
    const int ya = clampTo(y0, area.y, area.br().y);
    const int xb = clampTo(x1, area.x, area.br().x);
    const int yb = clampTo(y1, area.y, area.br().y);
    return cv::Rect(xa, ya, xb - xa, yb - ya);
}

cv::Rect Tracker::chooseCrop(const cv::Rect& area, const cv::Rect& needed) const {
    if (!cropped)
        return area;
    const int levelsBuilt = builtLevels(area.size());
    const int scale = 1 << levelsBuilt;
    // Room for the points to move before the crop must move: a sixteenth of the needed side.
    const int roomX = needed.width / 16;
    const int roomY = needed.height / 16;
    // The origin lies on a multiple of the coarsest level's scale, so that every level of the
    // crop's pyramid samples the frame where the whole frame's pyramid does.
    const int x0 = std::max(area.x, (needed.x - roomX) / scale * scale);
    const int y0 = std::max(area.y, (needed.y - roomY) / scale * scale);
    const int x1 = std::min(area.br().x, needed.br().x + roomX);
    const int y1 = std::min(area.br().y, needed.br().y + roomY);
    const cv::Rect part(x0, y0, x1 - x0, y1 - y0);
    // A crop that covers most of the area saves little and moves often; one whose pyramid
    // would stop at a finer level than the frame's would search differently.
    if (3 * static_cast<double>(part.area()) > 2 * static_cast<double>(area.area()) ||
        builtLevels(part.size()) != levelsBuilt)
        return area;
    return part;
}

void Tracker::store(const Image& frame, const cv::Rect& area, const cv::Rect& part) {
    crop = part;
    previousGrey.reserve(part.width, part.height, 1, 0);
    convertToGrey(frame, part, previousGrey);
    // Unless the crop is the area, its pyramid is built now, while the frame is at hand; so it
    // is after a restart too (area), when the next step builds it.
    pyramidReady = false;
    if (part != area) {
        buildPyramid(previousGrey, previousPyramid);
        pyramidReady = true;
        pyramidWindow = window();
        pyramidLevels = levels();
    }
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
        convertToGrey(frame, cv::Rect(cv::Point(), region.size()), previousGrey);
    } else {
        // No picture can be made of an empty region; without one, the next step restarts too.
        Image none;
        previousGrey.swap(none);
    }
    // The whole frame is stored, so that points set now, anywhere, are searched from it.
    crop = cv::Rect(0, 0, region.width & ~1, region.height & ~1);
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

int Tracker::builtLevels(cv::Size size) const {
    // As the library decides: it builds the next level only while that level, half as large,
    // is larger than the window.
    const cv::Size side = window();
    int level = 0;
    for (; level < levels(); ++level) {
        size = cv::Size((size.width + 1) / 2, (size.height + 1) / 2);
        if (size.width <= side.width || size.height <= side.height)
            break;
    }
    return level;
}

int Tracker::levels() const {
    // No picture has a pyramid of more levels than this; larger values mean the same.
    return static_cast<int>(std::min(maxPyramidLevel, 255u));
}

template <class Archive> void Tracker::serialize(Archive& archive, unsigned) {
    using boost::serialization::make_nvp;
    archive& make_nvp("Process", boost::serialization::base_object<Process>(*this));
    rangedNvp(archive, Settings::searchWinSize, searchWinSize);
    rangedNvp(archive, Settings::maxPyramidLevel, maxPyramidLevel);
    archive& make_nvp("TermCriteria", criteria);
    if constexpr (Archive::is_loading::value) {
        points.clear();
        status.clear();
        Image none;
        previousGrey.swap(none);
        lastRegion = cv::Rect();
        crop = cv::Rect();
        pyramidReady = false;
    }
}

ODREL_SERIALIZE_INSTANCES(Tracker);
