#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Looks for a lost point's key picture in the frames that follow: first around where the point
// was last seen, then in a window that doubles with every frame up to the whole frame. Each
// frame the search window is matched at a coarse pyramid level (normalised correlation,
// TM_CCOEFF_NORMED), and the best place is refined at level 0 to a fraction of a pixel. A place
// is taken only when its score at level 0 reaches scoreFloor and, at the coarse level, it beats
// the best place outside its neighbourhood (beyond a quarter of the picture's side) by
// uniqueMargin, so that a scene of look-alikes (a grid of equal dots) brings nothing back.
class LostPointSearch {
public:
    static constexpr double scoreFloor = 0.85;
    static constexpr double uniqueMargin = 0.1;

    bool isActive() const { return active; }
    void stop() { active = false; }
    // Starts the search for the picture (32-bit float, square, odd side) whose point lies at
    // keyPoint in it, lost at last.
    void start(const cv::Mat& picture, cv::Point2d keyPoint, cv::Point2f last);
    // Searches one frame's grey picture (8-bit, the frame's whole region). True, with where the
    // picture's point is and its score, when the picture was found; the search then stops.
    bool search(const cv::Mat& grey, cv::Point2f& found, double& score);

private:
    bool active = false;
    cv::Point2f last;
    cv::Point2d centre;
    int radius = 0;
    int levels = 0;
    cv::Mat picture;
    cv::Mat coarsePicture;
    // Work areas of a frame.
    std::vector<cv::Mat> pyramid;
    cv::Mat result;
    cv::Mat fine;
};
