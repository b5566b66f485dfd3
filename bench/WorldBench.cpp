/*
 * Tests the measuring chain against a scene whose camera and plane are known exactly. Plane gives
 * the true way between picture and plane in both directions. WorldBench::measure renders
 * chessboard views through the true lens, recovers a lens from them with ChessboardCalibration,
 * and builds two Calibration objects from the same rectangle, one with that lens and one without.
 * positions and distances then compare both with the truth, and nanosecondsPerPoint times the
 * chain. The true lens only makes the input and the expected values; the calibrations see nothing
 * but pictures and corner positions.
 */
#include "bench/WorldBench.h"

#include "ChessboardRendering.h"
#include "geometry/Calibration.h"
#include "imaging/ChessboardCalibration.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const cv::Size pictureSize(1280, 960);
// Built from pictureSize, which therefore has to stay above it: constants of one file are
// initialised in the order they are written.
const CameraModel truth(1100, 1100, 642, 478, {-0.25, 0.1, 0, 0, 0}, pictureSize);

// The plane of motion: tilted 25 degrees about the camera's x axis, its point (0, 0) on the
// optical axis 300 mm away; plane positions in mm.
struct Plane {
    cv::Matx33d rotation;
    cv::Vec3d origin{0, 0, 300};
    Plane() { cv::Rodrigues(cv::Vec3d(25 * M_PI / 180, 0, 0), rotation); }

    // The way out to the picture: p is taken as (x, y, 0) in the plane's own axes, turned and
    // moved before the camera and projected through the true lens, distortion included.
    // projectPoints wants the rotation as a vector, so the matrix is turned back into one first.
    Vector2D seen(const Vector2D& p) const {
        std::vector<cv::Point2d> out;
        cv::Vec3d r;
        cv::Rodrigues(rotation, r);
        cv::projectPoints(std::vector<cv::Point3d>{{p[0], p[1], 0}}, r, origin,
                          cv::Mat(truth.cameraMatrix()), cv::Mat(truth.distortionVector()), out);
        return Vector2D(out[0].x, out[0].y);
    }
    // The plane position a picture position sees: its ideal ray met with the plane.
    Vector2D at(const Vector2D& picture) const {
        const Vector2D ideal = truth.undistort(picture);
        // The ray of the ideal position at depth 1, the camera being at 0.
        const cv::Vec3d ray((ideal[0] - truth.cx()) / truth.fx(),
                            (ideal[1] - truth.cy()) / truth.fy(), 1);
        const cv::Vec3d normal = rotation * cv::Vec3d(0, 0, 1);
        // A point ray * t lies on the plane when normal.dot(ray * t - origin) is 0, which gives t.
        // For the picture position (642, 478) the ray is (0, 0, 1), so t is 300 and the result is
        // the plane's (0, 0).
        const double t = normal.dot(origin) / normal.dot(ray);
        // The transpose of a rotation is its inverse, so this gives the point in the plane's own
        // axes; its third number is 0 but for rounding and is dropped.
        const cv::Vec3d local = rotation.t() * (ray * t - origin);
        return Vector2D(local[0], local[1]);
    }
};

// Positions count pixel centres, so the last column is 1279 and not 1280. A position that is not a
// number fails the comparisons and counts as outside.
bool inPicture(const Vector2D& p) {
    return p[0] >= 0 && p[1] >= 0 && p[0] <= pictureSize.width - 1 &&
           p[1] <= pictureSize.height - 1;
}

struct Errors {
    double rms = 0;
    double max = 0;
};

// Plane positions of a grid over the whole picture through the calibration against the truth,
// relative to the rectangle's first corner.
Errors positions(const Calibration& calibration, const Plane& plane, const Vector2D& corner,
                 double noise, cv::RNG& rng) {
    // toPlane turns to the scale only when no perspective is set; both calibrations measured here
    // have one.
    const LengthScale unused;
    double sum = 0;
    Errors errors;
    int count = 0;
    // 33 x 25 positions, the picture's edges included: i = 32 gives x = 1279 and j = 24 gives y =
    // 959.
    for (int j = 0; j <= 24; ++j)
        for (int i = 0; i <= 32; ++i) {
            const Vector2D picture(i * (pictureSize.width - 1) / 32.0,
                                   j * (pictureSize.height - 1) / 24.0);
            const Vector2D expected = plane.at(picture) - corner;
            // Only the calibration gets the noisy position; the expected one comes from the exact
            // position, so the noise counts as error.
            const Vector2D noisy = picture + Vector2D(rng.gaussian(noise), rng.gaussian(noise));
            const double error = (calibration.toPlane(noisy, unused) - expected).length();
            sum += error * error;
            errors.max = std::max(errors.max, error);
            ++count;
        }
    errors.rms = std::sqrt(sum / count);
    return errors;
}

// Measures pairs of points 200 mm apart on the plane, the first anywhere in the picture and the
// second in a random direction from it. The pair is projected exactly, each end gets its own
// noise, and the length found is compared with 200.
Errors distances(const Calibration& calibration, const Plane& plane, double noise, cv::RNG& rng) {
    const LengthScale unused;
    Errors errors;
    double sum = 0;
    int count = 0;
    while (count < 2000) {
        const Vector2D a = plane.at(Vector2D(rng.uniform(0.0, pictureSize.width - 1.0),
                                             rng.uniform(0.0, pictureSize.height - 1.0)));
        const double angle = rng.uniform(0.0, 2 * M_PI);
        const Vector2D b = a + Vector2D(200 * std::cos(angle), 200 * std::sin(angle));
        const Vector2D seenA = plane.seen(a);
        const Vector2D seenB = plane.seen(b);
        // A pair whose second end leaves the picture is drawn again and not counted, so the RMS
        // stands on exactly 2000 pairs.
        if (!inPicture(seenB))
            continue;
        const auto jitter = [&] { return Vector2D(rng.gaussian(noise), rng.gaussian(noise)); };
        const double measured = (calibration.toPlane(seenB + jitter(), unused) -
                                 calibration.toPlane(seenA + jitter(), unused))
                                    .length();
        const double error = std::abs(measured - 200);
        sum += error * error;
        errors.max = std::max(errors.max, error);
        ++count;
    }
    errors.rms = std::sqrt(sum / count);
    return errors;
}

// Mean time of one call of work over 20 rounds of the points. With 50000 points that is 1,000,000
// calls, so a run of 0.5 s gives 500 ns.
template <class Work> double nanosecondsPerPoint(const std::vector<Vector2D>& points, Work work) {
    double sink = 0;
    const int rounds = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (const Vector2D& p : points)
            sink += work(p)[0];
    const auto end = std::chrono::steady_clock::now();
    // Reading the sum after the clock has stopped keeps the results in use; otherwise the
    // optimiser could drop the loop being timed.
    if (sink == 1.2345)
        std::printf(" ");
    return std::chrono::duration<double, std::nano>(end - start).count() /
           (rounds * static_cast<double>(points.size()));
}

} // namespace

void WorldBench::measure(std::ostream& out) const {
    char line[256];
    out << "\nMeasuring in the world (1280 x 960, lens k1 = -0.25, k2 = 0.1, plane tilted 25 "
           "degrees; point positions are the exact projections, and with 0.01 px noise)\n";

    // Calibration from chessboard views rendered through the lens.
    const cv::Size board(9, 6);
    // The same board and 25.0 go to ChessboardCalibration below; the two have to agree, or the
    // calibration would describe another board than the one rendered.
    const chessboard_rendering::Renderer renderer(truth, board, 25.0);
    // The process number in the name keeps two benchmarks running at the same time out of each
    // other's pictures.
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("odrel-world-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    std::vector<std::string> paths;
    // How far the views' corners reach: beyond them the lens model is extrapolated.
    double left = pictureSize.width;
    // The limits start at the opposite ends, so that the first corner inside the picture sets all
    // four: (500, 300) makes left and right 500, top and bottom 300.
    double top = pictureSize.height;
    double right = 0;
    double bottom = 0;
    for (const auto& pose : renderer.poses(40, 900.0)) {
        // The number is that of the paths stored so far, so the first view is view0.png.
        paths.push_back((directory / ("view" + std::to_string(paths.size()) + ".png")).string());
        cv::imwrite(paths.back(), renderer.render(pose, 1.0));
        // The exact corners serve only the reach printed below; the calibration is given the
        // picture files alone.
        for (const cv::Point2d& p : renderer.corners(pose)) {
            left = std::min(left, p.x);
            top = std::min(top, p.y);
            right = std::max(right, p.x);
            bottom = std::max(bottom, p.y);
        }
    }
    ChessboardCalibration::Result result;
    // The pictures are removed on both ways out, and a failed calibration still reaches the
    // caller.
    try {
        result = ChessboardCalibration(board, 25.0).fromPictures(paths);
    } catch (...) {
        std::filesystem::remove_all(directory);
        throw;
    }
    std::filesystem::remove_all(directory);
    const CameraModel lens(result.cameraMatrix, result.distortion, result.imageSize);
    std::snprintf(line, sizeof line,
                  "  calibration: %d views used, %d skipped, reprojection RMS %.4f px (target "
                  "<= 0.1); fx %.2f (1100), cx %.2f (642), cy %.2f (478), k1 %.4f, k2 %.4f, "
                  "k3 %.4f\n",
                  result.used, result.skipped(), result.rms, lens.fx(), lens.cx(), lens.cy(),
                  lens.distortion().k1, lens.distortion().k2, lens.distortion().k3);
    out << line;
    std::snprintf(line, sizeof line,
                  "  the views' corners reach x %.0f to %.0f, y %.0f to %.0f of the picture's 0 "
                  "to %d, 0 to %d\n",
                  left, right, top, bottom, pictureSize.width - 1, pictureSize.height - 1);
    out << line;

    // The rectangle on the plane: 200 x 150 mm around the plane's 0.
    const Plane plane;
    const Vector2D corner(-100, -75);
    // The corners go round the rectangle, first along the 200 side and then along the 150 side, to
    // match the width and height handed to setPlane.
    const PlaneHomography::Corners seen = {
        plane.seen(corner), plane.seen(corner + Vector2D(200, 0)),
        plane.seen(corner + Vector2D(200, 150)), plane.seen(corner + Vector2D(0, 150))};
    Calibration corrected;
    // The lens has to be set before the plane, because setPlane corrects the seen corners with the
    // lens it finds.
    corrected.setLens(lens);
    corrected.setPlane(seen, 200, 150);
    Calibration uncorrected;
    uncorrected.setPlane(seen, 200, 150);
    // 479.5 is the middle of the rows 0 to 959. This width in mm is what the position errors are
    // given as a percentage of.
    const double field =
        (plane.at(Vector2D(pictureSize.width - 1, 479.5)) - plane.at(Vector2D(0, 479.5))).length();
    std::snprintf(line, sizeof line, "  field of view across the picture's middle: %.1f mm\n",
                  field);
    out << line;
    for (const double noise : {0.0, 0.01}) {
        // The same seed for each noise level makes the rows repeatable. The four measurements
        // share the generator, so their order decides which random numbers each one gets.
        cv::RNG rng(7);
        const Errors with = positions(corrected, plane, corner, noise, rng);
        const Errors without = positions(uncorrected, plane, corner, noise, rng);
        std::snprintf(line, sizeof line,
                      "  noise %.2f px: positions RMS %.4f mm = %.4f %% of the field (target <= "
                      "0.02 %%), max %.4f mm; without the lens correction RMS %.3f mm = %.3f %% "
                      "(expected >= 1 %%), max %.3f mm\n",
                      noise, with.rms, 100 * with.rms / field, with.max, without.rms,
                      100 * without.rms / field, without.max);
        out << line;
        const Errors distance = distances(corrected, plane, noise, rng);
        const Errors distanceWithout = distances(uncorrected, plane, noise, rng);
        std::snprintf(line, sizeof line,
                      "  noise %.2f px: 200 mm anywhere: error RMS %.4f mm, max %.4f mm (target "
                      "within 0.05); without the lens correction RMS %.3f mm, max %.3f mm\n",
                      noise, distance.rms, distance.max, distanceWithout.rms, distanceWithout.max);
        out << line;
    }

    // The cost a point: the lens correction alone, the whole chain, and the scale alone.
    std::vector<Vector2D> points;
    cv::RNG rng(3);
    for (int i = 0; i < 50000; ++i)
        points.emplace_back(rng.uniform(0.0, 1279.0), rng.uniform(0.0, 959.0));
    const LengthScale scale;
    const Calibration nothing;
    const double undistort =
        nanosecondsPerPoint(points, [&](const Vector2D& p) { return lens.undistort(p); });
    // toWorld takes the origin through the chain as well, so one call holds two lens corrections.
    const double chain = nanosecondsPerPoint(
        points, [&](const Vector2D& p) { return corrected.toWorld(p, Vector2D(0, 0), scale); });
    // With nothing set, toWorld takes its short way and only scales.
    const double fast = nanosecondsPerPoint(
        points, [&](const Vector2D& p) { return nothing.toWorld(p, Vector2D(0, 0), scale); });
    std::snprintf(line, sizeof line,
                  "  cost a point: lens correction %.3f us (target <= 5), lens + perspective + "
                  "frame %.3f us (the origin corrected too), nothing set %.4f us\n",
                  undistort / 1000, chain / 1000, fast / 1000);
    out << line;
}
