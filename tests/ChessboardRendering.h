#pragma once

// Pictures of a printed chessboard seen through a known lens, for the calibration's tests and
// benchmark: the board is drawn on a texture, placed at a pose in front of the camera and
// sampled at each pixel's ideal ray (the lens model's inverse), so the corners lie exactly where
// the model projects them.

#include "geometry/CameraModel.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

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

    // The grey picture at the pose, blurred by blurSigma pixels (0: not at all).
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
        cv::Mat map(rays.size(), CV_32FC2);
        for (int y = 0; y < rays.rows; ++y)
            for (int x = 0; x < rays.cols; ++x) {
                const cv::Vec2d r = rays.at<cv::Vec2d>(y, x);
                const cv::Vec3d b = toBoard * cv::Vec3d(r[0], r[1], 1.0);
                map.at<cv::Vec2f>(y, x) =
                    cv::Vec2f(static_cast<float>(b[0] / b[2] * perUnit + offset),
                              static_cast<float>(b[1] / b[2] * perUnit + offset));
            }
        cv::Mat picture;
        cv::remap(board, picture, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                  cv::Scalar(128));
        if (blurSigma > 0)
            cv::GaussianBlur(picture, picture, cv::Size(), blurSigma);
        return picture;
    }

    // Up to count poses spread over the picture and tilted up to about 35 degrees, the whole
    // board inside; the board's size on the picture set by distance (world units).
    std::vector<Pose> poses(int count, double distance) const {
        std::vector<Pose> found;
        const double halfWidth = (pattern.width - 1) * square / 2;
        const double halfHeight = (pattern.height - 1) * square / 2;
        const cv::Size size = camera.imageSize();
        const double tilts[][2] = {{0.0, 0.0},   {0.5, 0.0},   {-0.5, 0.0}, {0.0, 0.5},
                                   {0.0, -0.5},  {0.4, 0.4},   {-0.4, 0.4}, {0.4, -0.4},
                                   {-0.4, -0.4}, {0.25, -0.1}, {-0.1, 0.3}, {0.6, 0.1}};
        const double places[][2] = {{0.5, 0.5},   {0.28, 0.3},  {0.72, 0.3},  {0.28, 0.7},
                                    {0.72, 0.7},  {0.5, 0.25},  {0.5, 0.75},  {0.25, 0.5},
                                    {0.75, 0.5},  {0.35, 0.45}, {0.65, 0.55}, {0.15, 0.15},
                                    {0.85, 0.15}, {0.15, 0.85}, {0.85, 0.85}};
        for (int i = 0; static_cast<int>(found.size()) < count && i < 600; ++i) {
            const double* tilt = tilts[i % 12];
            const double* place = places[(i * 7) % 15];
            const double depth = distance * (1.0 + 0.15 * ((i % 3) - 1)) * (1.0 + 0.2 * (i / 40));
            const cv::Vec3d rotation(tilt[0], tilt[1], 0.05 * ((i % 5) - 2));
            cv::Matx33d r;
            cv::Rodrigues(rotation, r);
            // The board's centre on the ray through the chosen place of the picture.
            const Vector2D ideal = camera.undistort(
                Vector2D(place[0] * (size.width - 1), place[1] * (size.height - 1)));
            const cv::Vec3d centre((ideal[0] - camera.cx()) / camera.fx() * depth,
                                   (ideal[1] - camera.cy()) / camera.fy() * depth, depth);
            const Pose pose{rotation, centre - r * cv::Vec3d(halfWidth, halfHeight, 0.0)};
            if (inside(pose, 12.0))
                found.push_back(pose);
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
    static constexpr int textureSquare = 32;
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
