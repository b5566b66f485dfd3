#pragma once

// Pictures of a printed chessboard seen through a known lens, for the calibration's tests and
// benchmark: the board is drawn on a texture, placed at a pose in front of the camera and
// sampled along the ideal rays (the lens model's inverse) of points spread over each pixel, so the
// corners lie exactly where the model projects them.

#include "geometry/CameraModel.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace chessboard_rendering {

struct Pose {
    cv::Vec3d rotation;    // Rodrigues vector
    cv::Vec3d translation; // of the board's first inner corner, camera coordinates
};

class Renderer {
public:
    // innerCorners along a row and a column; square: the squares' side in world units.
    Renderer(const CameraModel& camera, cv::Size innerCorners, double square)
        : camera(camera), pattern(innerCorners), square(square) {
        const int squares = textureSquare;
        board = cv::Mat(squares * (pattern.height + 3), squares * (pattern.width + 3), CV_8U,
                        cv::Scalar(255));
        for (int row = 0; row <= pattern.height; ++row)
            for (int column = 0; column <= pattern.width; ++column)
                if ((row + column) % 2 == 0)
                    board(cv::Rect((column + 1) * squares, (row + 1) * squares, squares, squares))
                        .setTo(0);
        // Each pixel's ideal position in normalised coordinates, the same for every pose.
        const cv::Size size = camera.imageSize();
        rays = cv::Mat(size, CV_64FC2);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const Vector2D ideal = camera.undistort(Vector2D(x, y));
                rays.at<cv::Vec2d>(y, x) = cv::Vec2d((ideal[0] - camera.cx()) / camera.fx(),
                                                     (ideal[1] - camera.cy()) / camera.fy());
            }
    }

    // The board's inner corners' picture positions at the pose, through the lens.
    std::vector<cv::Point2d> corners(const Pose& pose) const {
        std::vector<cv::Point3d> points;
        for (int row = 0; row < pattern.height; ++row)
            for (int column = 0; column < pattern.width; ++column)
                points.emplace_back(column * square, row * square, 0.0);
        std::vector<cv::Point2d> seen;
        cv::projectPoints(points, pose.rotation, pose.translation, cv::Mat(camera.cameraMatrix()),
                          cv::Mat(camera.distortionVector()), seen);
        return seen;
    }

    // True when every inner corner lies at least margin pixels inside the picture.
    bool inside(const Pose& pose, double margin) const {
        const cv::Size size = camera.imageSize();
        for (const cv::Point2d& p : corners(pose))
            if (p.x < margin || p.y < margin || p.x > size.width - 1 - margin ||
                p.y > size.height - 1 - margin)
                return false;
        return true;
    }

    // The grey picture at the pose, blurred by blurSigma pixels (0: not at all). Each pixel is
    // the mean of samplesPerSide x samplesPerSide points spread over its area, as a sensor
    // gathers the light falling on the whole pixel: one sample at the centre alone aliases a
    // square's edge by up to half a pixel along it, and moves the corners found by several
    // hundredths of a pixel.
    cv::Mat render(const Pose& pose, double blurSigma) const {
        cv::Matx33d rotation;
        cv::Rodrigues(pose.rotation, rotation);
        // Board plane (X, Y, 1) to normalised ray: [r1 r2 t]; its inverse takes rays to the board.
        const cv::Matx33d toRay(rotation(0, 0), rotation(0, 1), pose.translation[0], rotation(1, 0),
                                rotation(1, 1), pose.translation[1], rotation(2, 0), rotation(2, 1),
                                pose.translation[2]);
        const cv::Matx33d toBoard = toRay.inv();
        const double perUnit = textureSquare / square;
        const double offset = textureSquare * 2 - 0.5; // texel centres at whole numbers
        cv::Mat sum(rays.size(), CV_32F, cv::Scalar(0));
        cv::Mat map(rays.size(), CV_32FC2);
        cv::Mat sample;
        for (int sy = 0; sy < samplesPerSide; ++sy)
            for (int sx = 0; sx < samplesPerSide; ++sx) {
                // The sample's offset from the pixel's centre; the ray there follows from the
                // ray's slope across the pixel (the lens bends it far too little within one
                // pixel for a second order term to matter).
                const double dx = (sx + 0.5) / samplesPerSide - 0.5;
                const double dy = (sy + 0.5) / samplesPerSide - 0.5;
                for (int y = 0; y < rays.rows; ++y)
                    for (int x = 0; x < rays.cols; ++x) {
                        const cv::Vec2d r = rays.at<cv::Vec2d>(y, x) + dx * slope(x, y, 1, 0) +
                                            dy * slope(x, y, 0, 1);
                        const cv::Vec3d b = toBoard * cv::Vec3d(r[0], r[1], 1.0);
                        map.at<cv::Vec2f>(y, x) =
                            cv::Vec2f(static_cast<float>(b[0] / b[2] * perUnit + offset),
                                      static_cast<float>(b[1] / b[2] * perUnit + offset));
                    }
                cv::remap(board, sample, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                          cv::Scalar(128));
                cv::accumulate(sample, sum);
            }
        cv::Mat picture;
        sum.convertTo(picture, CV_8U, 1.0 / (samplesPerSide * samplesPerSide));
        if (blurSigma > 0)
            cv::GaussianBlur(picture, picture, cv::Size(), blurSigma);
        return picture;
    }

    // Up to count poses spread over the whole picture and tilted up to about 35 degrees, the
    // whole board inside; the board's size on the picture set by distance (world units). A
    // place of 0 or 1 puts the board as near that side of the picture as it fits, so that the
    // views reach the picture's corners and edges as a calibration video does.
    std::vector<Pose> poses(int count, double distance) const {
        std::vector<Pose> found;
        const double halfWidth = (pattern.width - 1) * square / 2;
        const double halfHeight = (pattern.height - 1) * square / 2;
        const cv::Size size = camera.imageSize();
        const double tilts[][2] = {{0.0, 0.0},   {0.5, 0.0},   {-0.5, 0.0}, {0.0, 0.5},
                                   {0.0, -0.5},  {0.4, 0.4},   {-0.4, 0.4}, {0.4, -0.4},
                                   {-0.4, -0.4}, {0.25, -0.1}, {-0.1, 0.3}, {0.6, 0.1}};
        const double places[][2] = {{0.5, 0.5},  {0.28, 0.3},  {0.72, 0.3},  {0.0, 0.0},
                                    {0.28, 0.7}, {0.72, 0.7},  {1.0, 0.0},   {0.5, 0.25},
                                    {0.5, 0.75}, {0.0, 1.0},   {0.25, 0.5},  {0.75, 0.5},
                                    {1.0, 1.0},  {0.35, 0.45}, {0.65, 0.55}, {0.5, 0.0},
                                    {0.0, 0.5},  {1.0, 0.5},   {0.5, 1.0}};
        const int placeCount = sizeof places / sizeof places[0];
        for (int i = 0; static_cast<int>(found.size()) < count && i < 600; ++i) {
            const double* tilt = tilts[i % 12];
            const double* place = places[(i * 7) % placeCount];
            const double depth = distance * (1.0 + 0.15 * ((i % 3) - 1)) * (1.0 + 0.2 * (i / 40));
            const cv::Vec3d rotation(tilt[0], tilt[1], 0.05 * ((i % 5) - 2));
            cv::Matx33d r;
            cv::Rodrigues(rotation, r);
            // The board's centre on the ray through the chosen place of the picture, moved
            // towards the picture's centre in steps until the whole board is inside.
            for (double pull = 0.0; pull <= 1.0; pull += 0.05) {
                const double px = place[0] + pull * (0.5 - place[0]);
                const double py = place[1] + pull * (0.5 - place[1]);
                const Vector2D ideal =
                    camera.undistort(Vector2D(px * (size.width - 1), py * (size.height - 1)));
                const cv::Vec3d centre((ideal[0] - camera.cx()) / camera.fx() * depth,
                                       (ideal[1] - camera.cy()) / camera.fy() * depth, depth);
                const Pose pose{rotation, centre - r * cv::Vec3d(halfWidth, halfHeight, 0.0)};
                if (inside(pose, 12.0)) {
                    found.push_back(pose);
                    break;
                }
            }
        }
        return found;
    }

    // The pictures of count poses at that distance, each blurred by one pixel as a lens does.
    std::vector<cv::Mat> views(int count, double distance) const {
        std::vector<cv::Mat> made;
        for (const Pose& pose : poses(count, distance))
            made.push_back(render(pose, 1.0));
        return made;
    }

private:
    // The change of the ray from pixel (x, y) one pixel along (stepX, stepY), by the central
    // difference (one-sided at the picture's border).
    cv::Vec2d slope(int x, int y, int stepX, int stepY) const {
        const int x0 = std::max(0, x - stepX);
        const int y0 = std::max(0, y - stepY);
        const int x1 = std::min(rays.cols - 1, x + stepX);
        const int y1 = std::min(rays.rows - 1, y + stepY);
        return (rays.at<cv::Vec2d>(y1, x1) - rays.at<cv::Vec2d>(y0, x0)) /
               static_cast<double>(x1 - x0 + y1 - y0);
    }

    static constexpr int textureSquare = 32;
    static constexpr int samplesPerSide = 3;
    CameraModel camera;
    cv::Size pattern;
    double square;
    cv::Mat board;
    cv::Mat rays;
};

// Writes grey frames as a video of the best MJPEG quality at 10 frames a second; false when it
// cannot be opened.
inline bool writeGreyVideo(const std::string& path, const std::vector<cv::Mat>& frames) {
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                           frames.front().size(), false);
    if (!writer.isOpened())
        return false;
    writer.set(cv::VIDEOWRITER_PROP_QUALITY, 100);
    for (const cv::Mat& frame : frames)
        writer.write(frame);
    return true;
}

} // namespace chessboard_rendering
