#pragma once

#include "imaging/Image.h"
#include "process/Process.h"
#include "process/Setting.h"
#include "process/tracking/TermCriteria.h"

#include <opencv2/core/types.hpp>

#include <cstddef>
#include <iterator>
#include <vector>

class Point2D;

// Moves a set of feature points from one frame to the next with pyramidal Lucas-Kanade optical
// flow, one search per frame for all points. Between frames it keeps the grey picture of
// the last frame and its pyramid, so that each step builds only the new frame's pyramid.
//
// A step searches the points only when there are points, the frame and the stored grey picture
// hold pixels, and the frame's region of interest is the one stored last; otherwise it restarts:
// it stores the frame's grey picture and moves no point. A point is found where the library
// finds it, unless its new position lies in a patch of the frame without texture. Frames of one
// (used as they are), three (BGR) or four (BGRA) 8-bit channels are accepted; other layouts throw
// std::runtime_error. The frame is read only. Not part of the getNext() chain: Tracking drives it.
//
// The grey pictures and pyramids cover only a crop of the frame around the points (unless
// setCropped(false)): the points' box, widened by what a search can read at any level (the
// largest motion the pyramid follows plus the search window at the coarsest level), with its
// origin on a multiple of the coarsest level's scale so that every level of its pyramid holds
// the whole frame's pixels there. Both frames of a step use the same crop, so the points found
// are those of the whole frame. After a step the crop moves, its pyramid built again from the
// frame, when the points came near its edge; cover() does the same for points set after the
// step. Points added beyond the stored crop (a new pick) are searched in the frame itself, from
// the frame to itself, as the program does when it processes the frame of a click again. Where
// the crop would cover most of the frame, or its pyramid would have fewer levels, the whole
// frame is used.
class Tracker : public Process {
public:
    // A point that the last step found (or that was added since), with its index in getPoints().
    struct FoundPoint {
        std::size_t index;
        cv::Point2f position;
    };
    class FoundPoints;

    // The tracker's settings, each described once. Its window and level are edited as bytes.
    struct Settings {
        static constexpr Setting searchWinSize{
            Setting::Kind::Count,
            "Tracker",
            "SearchWinSize",
            24,
            0,
            255,
            "Tracker - Search Window Size out of range",
            "Search Window Size",
            "0 to 255 px: the side of the window searched around each point; the search uses at "
            "least 3",
            "[px] x [px]",
            "0 to 255 px",
            1,
            1};
        static constexpr Setting maxPyramidLevel{
            Setting::Kind::Count,
            "Tracker",
            "MaxPyramidLevel",
            3,
            0,
            255,
            "Tracker - Max. Pyramid Level out of range",
            "Max. Pyramid Level",
            "0 to 255: the coarsest level of the picture pyramid searched, each level half the "
            "size of the one below; 0 searches the picture alone",
            nullptr,
            "0 to 255 levels",
            1,
            1};
        static constexpr const Setting* all[] = {&searchWinSize, &maxPyramidLevel};
    };

    Tracker(unsigned searchWinSize, unsigned maxPyramidLevel, const TermCriteria& criteria);

    const Process* getNext() const override { return nullptr; }
    Process* getNext() override { return nullptr; }
    // A step (track) and, when it searched, cover() for the points it moved.
    void process(Image& frame) override;
    // A step without the cover() after it, for a caller that replaces the points next. True
    // when it searched the points, false when it restarted.
    bool track(const Image& frame);

    // Side of the square search window in pixels. The library searches with at least 3.
    // The setters throw std::invalid_argument with the setting's range error outside its range
    // (Settings).
    unsigned getSearchWinSize() const { return searchWinSize; }
    void setSearchWinSize(unsigned size) { searchWinSize = Settings::searchWinSize.checked(size); }
    // Highest pyramid level searched (0 = no pyramid).
    unsigned getMaxPyramidLevel() const { return maxPyramidLevel; }
    void setMaxPyramidLevel(unsigned level) {
        maxPyramidLevel = Settings::maxPyramidLevel.checked(level);
    }
    const TermCriteria& getTermCriteria() const { return criteria; }
    TermCriteria& getTermCriteria() { return criteria; }

    // Whether the pictures cover only a window around the points (the default) or the frame.
    bool isCropped() const { return cropped; }
    void setCropped(bool on) { cropped = on; }
    // After the points were replaced since the last step (Tracking seeds a new cluster): makes
    // the stored picture and pyramid cover what the next step reads around them, converting the
    // frame of the last step again when they do not. The frame must be that of the last step;
    // any other state is left for the next step.
    void cover(const Image& frame);
    // cover() reading nothing of the frame beyond the part readable (in the coordinates of the
    // frame's region): a crop that would reach beyond it is not taken, and the next step then
    // runs from its own frame to itself.
    void cover(const Image& frame, const cv::Rect& readable);
    // The part of a frame (in the coordinates of its region of interest) that the next step and
    // the cover() after it can read, for points that the step moves by no more than the crop
    // allows for (half a search window at the coarsest level) and that are then replaced by
    // points at most spread pixels beyond the box of the moved ones, one of them within spread
    // of a point found: the crop of the step and
    // the largest crop that cover() can choose for those points. The whole region when the
    // step will restart or cover the whole frame, or when cover() can choose the whole frame
    // for those points (where their crop would cover most of it or lose a pyramid level).
    // Points that moved farther are beyond what the crop's search reads too; cover() then
    // keeps the crop.
    cv::Rect readRegion(const Image& frame, int spread) const;

    // Converts the frame's region of interest (of a layout the tracker accepts, otherwise
    // std::runtime_error) into an 8-bit grey picture, as the tracker converts its frames.
    static void convertRegion(const Image& frame, cv::Mat& grey);

    // Appends the point (in single precision), marked as found.
    void addPoint(const Point2D& point);
    // Removes all points. The stored grey picture and pyramid stay, so that points added now
    // within the stored crop are searched on the very next frame.
    void clear();
    // The points whose status is non-zero, in the order of the points.
    FoundPoints foundPoints() const;

    const std::vector<cv::Point2f>& getPoints() const { return points; }
    // One byte per point: non-zero = found by the last step or added since, 0 = lost.
    const std::vector<unsigned char>& getStatus() const { return status; }
    // Region of interest of the frame converted last; (0, 0, 0, 0) after a frame without pixels.
    const cv::Rect& getLastRegion() const { return lastRegion; }
    // Grey picture of the frame converted last, of the part of the frame's region given by
    // getCrop().
    const Image& getPreviousGrey() const { return previousGrey; }
    // The part of the frame's region (in its coordinates) that the stored grey picture and
    // pyramid cover.
    const cv::Rect& getCrop() const { return crop; }
    // True when the stored pyramid belongs to the stored grey picture, so that the next step
    // builds only one pyramid.
    bool isPyramidReady() const { return pyramidReady; }
    // The stored pyramid, with the derivatives after every level and the window as border: that
    // of the frame converted last when isPyramidReady(). Its level 0 starts at getCrop()'s
    // origin.
    const std::vector<cv::Mat>& getPyramid() const { return previousPyramid; }
    // The search window as the library gets it.
    cv::Size window() const;

    // Persistent form: "Process", "SearchWinSize", "MaxPyramidLevel", "TermCriteria". A loaded
    // tracker has no points and no stored picture. Loading refuses a window or a level above 255
    // (the dialog's values are bytes) with std::runtime_error
    // "Tracker::serialize - <item> out of range".
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    // Whether the next step searches the points in the frame rather than restarting: there are
    // points and a stored grey picture, and the frame's region is the stored one, at least 2 x 2.
    bool searches(const Image& frame) const;
    void dropMatchesWithoutTexture();
    void restart(const Image& frame);
    // The box that the next step reads around the points, within the even part of the region.
    cv::Rect neededBox(const cv::Rect& area) const;
    // The smallest box holding the points (there must be at least one), finite or not.
    cv::Rect2d pointBounds() const;
    // The box that a step reads around points within the bounds, within the area; the area
    // where they lie beyond it.
    cv::Rect boxAround(double left, double top, double right, double bottom,
                       const cv::Rect& area) const;
    // The crop for the points' needed box: the box with room to move, or the area.
    cv::Rect chooseCrop(const cv::Rect& area, const cv::Rect& needed) const;
    // Converts the crop of the frame into the stored grey picture and builds its pyramid.
    void store(const Image& frame, const cv::Rect& area, const cv::Rect& part);
    // The number of levels the library builds for a picture of this size.
    int builtLevels(cv::Size size) const;
    void buildPyramid(const Image& grey, std::vector<cv::Mat>& pyramid) const;
    int levels() const;

    unsigned searchWinSize;
    unsigned maxPyramidLevel;
    TermCriteria criteria;
    std::vector<cv::Point2f> points;
    std::vector<unsigned char> status;
    bool cropped = true;
    cv::Rect crop;
    Image previousGrey;
    cv::Rect lastRegion;
    std::vector<cv::Mat> previousPyramid;
    bool pyramidReady = false;
    // The window and level the stored pyramid was built for; it serves only those.
    cv::Size pyramidWindow;
    int pyramidLevels = 0;

    // Work areas, kept from frame to frame so that a step allocates nothing of its own.
    Image currentGrey;
    std::vector<cv::Mat> currentPyramid;
    std::vector<cv::Point2f> cropPoints;
    std::vector<cv::Point2f> nextPoints;
    std::vector<cv::Point2f> checkedPoints;
    std::vector<unsigned char> checkedStatus;
};

// A forward range over the found points of a tracker; valid until the tracker changes.
class Tracker::FoundPoints {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FoundPoint;
        using difference_type = std::ptrdiff_t;
        using pointer = const FoundPoint*;
        using reference = FoundPoint;

        Iterator(const Tracker& tracker, std::size_t index)
            : tracker(&tracker), index(nextFound(index)) {}
        FoundPoint operator*() const { return {index, tracker->points[index]}; }
        Iterator& operator++() {
            index = nextFound(index + 1);
            return *this;
        }
        bool operator==(const Iterator& other) const { return index == other.index; }
        bool operator!=(const Iterator& other) const { return index != other.index; }

    private:
        std::size_t nextFound(std::size_t from) const {
            while (from < tracker->status.size() && !tracker->status[from])
                ++from;
            return from;
        }

        const Tracker* tracker;
        std::size_t index;
    };

    explicit FoundPoints(const Tracker& tracker) : tracker(tracker) {}
    Iterator begin() const { return Iterator(tracker, 0); }
    Iterator end() const { return Iterator(tracker, tracker.status.size()); }
    bool empty() const { return begin() == end(); }

private:
    const Tracker& tracker;
};
