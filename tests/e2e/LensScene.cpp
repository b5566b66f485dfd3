// Makes the scene of the lens calibration's end-to-end test, seen through a known distorted
// camera (640 x 480, k1 -0.25, k2 0.1):
//
//   odrel_lens_scene DIRECTORY
//
// DIRECTORY/board.avi   views of a printed chessboard of 9 x 6 inner corners, 25 mm squares
// DIRECTORY/marks_000001.png ... marks_000008.png
//                       a tilted plane with two textured marks on it, far apart, near the
//                       picture's left and right edges where the lens bends most; both marks
//                       slide 1.5 mm a picture along the plane, so their distance stays the same
// DIRECTORY/Odrel.xml   a project measuring on that plane: its perspective from a 300 x 200 mm
//                       rectangle set as seen (no lens yet), the P1-P2 distance as a measure, and
//                       every frame recorded where a point moved
//
// Standard output: "mark X Y" for each mark (the picture pixel of its centre in the first
// picture) and "distance D", the true distance between the marks on the plane in mm.
//
//   odrel_lens_scene --plane < POSITIONS
//
// Reads picture positions "X Y", one a line, and writes for each the plane position "U V" (mm)
// that the true lens and plane show there.

#include "ChessboardRendering.h"
#include "app/Project.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

const CameraModel camera(600, 600, 322, 238, {-0.25, 0.1, 0, 0, 0}, cv::Size(640, 480));
constexpr double planeWidth = 300;
constexpr double planeHeight = 200;
// The marks' centres in the picture, in whole pixels so that a click lands on them exactly.
const cv::Point marks[] = {{60, 252}, {584, 214}};
constexpr double markSide = 40; // mm

// The plane: tilted, its rectangle's middle 650 mm in front of the camera.
struct Plane {
    Plane() {
        cv::Rodrigues(cv::Vec3d(0.25, -0.2, 0.03), rotation);
        translation =
            cv::Vec3d(0, 0, 650) - rotation * cv::Vec3d(planeWidth / 2, planeHeight / 2, 0);
        const cv::Matx33d toRay(rotation(0, 0), rotation(0, 1), translation[0], rotation(1, 0),
                                rotation(1, 1), translation[1], rotation(2, 0), rotation(2, 1),
                                translation[2]);
        toPlane = toRay.inv();
    }
    // The plane position (mm) seen at a picture position.
    cv::Vec2d at(const Vector2D& picture) const {
        const Vector2D ideal = camera.undistort(picture);
        const cv::Vec3d b = toPlane * cv::Vec3d((ideal[0] - camera.cx()) / camera.fx(),
                                                (ideal[1] - camera.cy()) / camera.fy(), 1.0);
        return cv::Vec2d(b[0] / b[2], b[1] / b[2]);
    }
    // The picture position, through the lens, of a plane position.
    Vector2D seen(double u, double v) const {
        const cv::Vec3d p = rotation * cv::Vec3d(u, v, 0) + translation;
        return camera.distort(Vector2D(camera.fx() * p[0] / p[2] + camera.cx(),
                                       camera.fy() * p[1] / p[2] + camera.cy()));
    }
    cv::Matx33d rotation;
    cv::Vec3d translation;
    cv::Matx33d toPlane;
};

constexpr int pictures = 8;
constexpr double slide = 1.5; // mm a picture

cv::Mat marksPicture(const Plane& plane, const cv::Vec2d (&centres)[2]) {
    cv::Mat picture(camera.imageSize(), CV_8U);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) {
            const cv::Vec2d p = plane.at(Vector2D(x, y));
            double value = 110;
            for (int k = 0; k < 2; ++k) {
                const double u = p[0] - centres[k][0];
                const double v = p[1] - centres[k][1];
                if (std::abs(u) < markSide / 2 && std::abs(v) < markSide / 2)
                    value = 128 +
                            55 * std::sin(u * 0.31 + v * 0.07 + k) * std::cos(v * 0.23 - u * 0.05) +
                            40 * std::sin(u * 0.097 - v * 0.141 + 2 * k);
            }
            picture.at<unsigned char>(y, x) = cv::saturate_cast<unsigned char>(value);
        }
    return picture;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: odrel_lens_scene DIRECTORY | --plane\n";
        return 2;
    }
    const std::string directory = argv[1];
    if (directory == "--plane") {
        const Plane plane;
        double x = 0;
        double y = 0;
        while (std::cin >> x >> y) {
            const cv::Vec2d p = plane.at(Vector2D(x, y));
            std::printf("%.9f %.9f\n", p[0], p[1]);
        }
        return 0;
    }
    try {
        const std::vector<cv::Mat> views =
            chessboard_rendering::Renderer(camera, cv::Size(9, 6), 25.0).views(20, 480.0);
        if (!chessboard_rendering::writeGreyVideo(directory + "/board.avi", views))
            throw std::runtime_error("cannot write the board's video");

        const Plane plane;
        const cv::Vec2d centres[2] = {plane.at(Vector2D(marks[0].x, marks[0].y)),
                                      plane.at(Vector2D(marks[1].x, marks[1].y))};
        for (int i = 0; i < pictures; ++i) {
            const cv::Vec2d moved[2] = {centres[0] + cv::Vec2d(slide * i, 0),
                                        centres[1] + cv::Vec2d(slide * i, 0)};
            char name[32];
            std::snprintf(name, sizeof name, "/marks_%06d.png", i + 1);
            if (!cv::imwrite(directory + name, marksPicture(plane, moved)))
                throw std::runtime_error("cannot write the marks' pictures");
        }

        Project project;
        project.calibration.setPlane({plane.seen(0, 0), plane.seen(planeWidth, 0),
                                      plane.seen(planeWidth, planeHeight),
                                      plane.seen(0, planeHeight)},
                                     planeWidth, planeHeight);
        project.analysis.addMeasure(Measure(Measure::Kind::Distance, 1, 2));
        project.getOutput().getRecording().setRecordingFrequency(1000);
        project.getOutput().getRecording().setPixelDistThreshold(0);
        project.save(directory + "/Odrel.xml");

        for (const cv::Point& mark : marks)
            std::printf("mark %d %d\n", mark.x, mark.y);
        std::printf("distance %.9f\n", cv::norm(centres[0] - centres[1]));
    } catch (const std::exception& error) {
        std::cerr << "odrel_lens_scene: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
