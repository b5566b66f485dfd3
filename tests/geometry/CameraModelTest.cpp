/*
 * Checks the lens model against the imaging library and against itself: distort must equal the
 * library's projection, and undistort must invert distort over the whole picture. The remaining
 * tests cover the three ways a model comes into being, by constructor, from a YAML file and from
 * an archive. Each of these must refuse numbers out of range with its own wording, which the tests
 * compare in full.
 */
#include "geometry/CameraModel.h"

#include "ArchiveTesting.h"
#include "TempDirectory.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The focal lengths differ, the principal point is off the centre and both tangential terms are
// set, so swapped axes or a dropped term would show. The coefficients stand in the library's
// order: k1, k2, p1, p2, k3.
CameraModel lens() {
    return CameraModel(1000, 1010, 965, 538, {-0.25, 0.1, 0.001, -0.0005, 0.0},
                       cv::Size(1920, 1080));
}

// Gives (steps + 1) squared points, from (0, 0) to the last pixel's position: 8 steps over 1920 x
// 1080 make 81 points, 239.875 px apart in x. Subtracting 1.0 keeps the division in floating
// point.
std::vector<Vector2D> grid(cv::Size size, int steps) {
    std::vector<Vector2D> points;
    for (int j = 0; j <= steps; ++j)
        for (int i = 0; i <= steps; ++i)
            points.emplace_back(i * (size.width - 1.0) / steps, j * (size.height - 1.0) / steps);
    return points;
}

// The model's formula is the library's projection of a point at depth 1.
TEST(CameraModelTest, DistortMatchesTheLibrarysProjection) {
    const CameraModel model = lens();
    for (const Vector2D& ideal : grid(cv::Size(1920, 1080), 8)) {
        // Undoes the camera matrix to get the ray at depth 1. With the zero rotation and
        // translation passed below, the library then applies just the lens and the camera matrix,
        // as distort does.
        const cv::Point3d ray((ideal[0] - model.cx()) / model.fx(),
                              (ideal[1] - model.cy()) / model.fy(), 1.0);
        std::vector<cv::Point2d> seen;
        cv::projectPoints(std::vector<cv::Point3d>{ray}, cv::Vec3d(), cv::Vec3d(),
                          cv::Mat(model.cameraMatrix()), cv::Mat(model.distortionVector()), seen);
        const Vector2D mine = model.distort(ideal);
        EXPECT_NEAR(mine[0], seen[0].x, 1e-9);
        EXPECT_NEAR(mine[1], seen[0].y, 1e-9);
    }
}

// Every pixel position of the picture, to its corners, comes back through distort to 1e-6 px,
// and agrees with the library's undistortPoints run to convergence (P = K).
TEST(CameraModelTest, UndistortInvertsTheLensOverTheWholePicture) {
    const CameraModel model = lens();
    for (const Vector2D& seen : grid(model.imageSize(), 24)) {
        const Vector2D ideal = model.undistort(seen);
        const Vector2D again = model.distort(ideal);
        EXPECT_NEAR(again[0], seen[0], 1e-6);
        EXPECT_NEAR(again[1], seen[1], 1e-6);
        std::vector<cv::Point2d> library;
        // Passing the camera matrix once more as the last matrix gives pixels instead of
        // normalised coordinates. The criterion is a count alone, so the library runs its 200
        // iterations without stopping early at a looser accuracy.
        cv::undistortPoints(std::vector<cv::Point2d>{{seen[0], seen[1]}}, library,
                            cv::Mat(model.cameraMatrix()), cv::Mat(model.distortionVector()),
                            cv::noArray(), cv::Mat(model.cameraMatrix()),
                            cv::TermCriteria(cv::TermCriteria::COUNT, 200, 0));
        EXPECT_NEAR(ideal[0], library[0].x, 1e-6);
        EXPECT_NEAR(ideal[1], library[0].y, 1e-6);
    }
}

TEST(CameraModelTest, WithoutDistortionItChangesNothing) {
    const CameraModel model(800, 800, 320, 240, {}, cv::Size(640, 480));
    const Vector2D p = model.undistort(Vector2D(12.5, 470.25));
    // A small tolerance is needed even without distortion, because dividing by the focal length
    // and multiplying again may round.
    EXPECT_NEAR(p[0], 12.5, 1e-12);
    EXPECT_NEAR(p[1], 470.25, 1e-12);
}

TEST(CameraModelTest, RefusesNumbersOutOfRange) {
    struct Case {
        double fx, cx, k1, p2;
        cv::Size size;
        const char* text;
    };
    // Each row spoils one number and leaves the others good, so the text tells which check refused
    // it. The NaN rows matter because a comparison with NaN is false, and a plain "below the
    // minimum" test would let it through. 65536 x 65536 is 2^32 pixels, a product that does not
    // fit in 32 bits.
    const Case cases[] = {
        {0, 320, 0, 0, {640, 480}, "CameraModel - Focal length out of range"},
        {nan, 320, 0, 0, {640, 480}, "CameraModel - Focal length out of range"},
        {-5, 320, 0, 0, {640, 480}, "CameraModel - Focal length out of range"},
        {800, nan, 0, 0, {640, 480}, "CameraModel - Principal point out of range"},
        {800, 320, 1e9, 0, {640, 480}, "CameraModel - Distortion coefficient out of range"},
        {800, 320, 0, nan, {640, 480}, "CameraModel - Distortion coefficient out of range"},
        {800, 320, 0, 0, {0, 480}, "CameraModel - Image size out of range"},
        {800, 320, 0, 0, {65536, 65536}, "CameraModel - Image size out of range"}};
    for (const Case& c : cases) {
        try {
            CameraModel(c.fx, 800, c.cx, 240, {c.k1, 0, 0, c.p2, 0}, c.size);
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    try {
        // The 1 beside the focal length is skew. The model holds two focal lengths and a principal
        // point, so taking this matrix would silently lose it.
        CameraModel(cv::Matx33d(800, 1, 320, 0, 800, 240, 0, 0, 1), {}, cv::Size(640, 480));
        ADD_FAILURE() << "a skewed matrix was taken";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "CameraModel - Camera matrix out of range");
    }
}

TEST(CameraModelTest, YamlRoundTripInTheLibrarysNames) {
    TempDirectory directory("odrel-lens");
    const std::string path = directory.path("lens.yml");
    lens().save(path);
    EXPECT_TRUE(lens() == CameraModel::load(path));
    // Reading the file with the library itself shows that the names and types are ones other users
    // of its storage can read; a round trip through save and load alone would not.
    cv::FileStorage storage(path, cv::FileStorage::READ);
    EXPECT_EQ(static_cast<int>(storage["image_width"]), 1920);
    cv::Mat matrix;
    storage["camera_matrix"] >> matrix;
    // Row 1, column 2 of the camera matrix is the principal point's y.
    EXPECT_EQ(matrix.at<double>(1, 2), 538);
}

TEST(CameraModelTest, ReadingABadFileSaysWhy) {
    TempDirectory directory("odrel-lens");
    const auto write = [&](const std::string& name, const std::string& text) {
        // The stream is a temporary, so it is closed and its text is on disk before the path is
        // returned to the reader.
        std::ofstream(directory.path(name)) << text;
        return directory.path(name);
    };
    // The three pieces below make a good file together; most cases leave one out or replace it, so
    // that the message must name that very part.
    const std::string matrix = "camera_matrix: !!opencv-matrix\n   rows: 3\n   cols: 3\n   dt: d\n"
                               "   data: [ 800., 0., 320., 0., 800., 240., 0., 0., 1. ]\n";
    const std::string distortion = "distortion_coefficients: !!opencv-matrix\n   rows: 5\n"
                                   "   cols: 1\n   dt: d\n   data: [ -0.2, 0.1, 0., 0., 0. ]\n";
    const std::string size = "image_width: 640\nimage_height: 480\n";
    struct Case {
        std::string path;
        std::string why;
    };
    // A missing path and a directory share one message. The zero focal length is found by the
    // constructor, whose text must appear after the file's name. The last file is 2 MiB of
    // comment: it also lacks a matrix, so its message shows that the size is checked first.
    const Case cases[] = {
        {directory.path("none.yml"), "it is not a file"},
        {directory.path().string(), "it is not a file"},
        {write("garbage.yml", "%YAML:1.0\n: : [[[\n"),
         "it is not a file of the imaging library's storage"},
        {write("nomatrix.yml", "%YAML:1.0\n---\n" + distortion + size),
         "\"camera_matrix\" is missing"},
        {write("nodist.yml", "%YAML:1.0\n---\n" + matrix + size),
         "\"distortion_coefficients\" is missing"},
        {write("nosize.yml", "%YAML:1.0\n---\n" + matrix + distortion),
         "\"image_width\" or \"image_height\" is missing"},
        {write("zero.yml",
               "%YAML:1.0\n---\n" +
                   std::string("camera_matrix: !!opencv-matrix\n   rows: 3\n   cols: 3\n"
                               "   dt: d\n   data: [ 0., 0., 320., 0., 800., 240., "
                               "0., 0., 1. ]\n") +
                   distortion + size),
         "CameraModel - Focal length out of range"},
        {write("big.yml", "%YAML:1.0\n---\n" + std::string(1 << 21, '#') + "\n"),
         "it is larger than 1 MiB"}};
    for (const Case& c : cases) {
        try {
            // The constructor's std::invalid_argument is not a std::runtime_error, so load has to
            // turn it into one for the handler below to catch it.
            CameraModel::load(c.path);
            ADD_FAILURE() << "read: " << c.path;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(),
                      "CameraModel - Cannot read the lens model \"" + c.path + "\": " + c.why);
        }
    }
    // The counterpart of the refusals: the same pieces, complete and unaltered, are accepted.
    EXPECT_NO_THROW(
        CameraModel::load(write("good.yml", "%YAML:1.0\n---\n" + matrix + distortion + size)));
}

class CameraModelArchive : public testing::TestWithParam<archive_testing::Kind> {};

TEST_P(CameraModelArchive, RoundTripAndRangeChecks) {
    CameraModel loaded;
    archive_testing::roundTrip(GetParam(), "Lens", lens(), loaded);
    EXPECT_TRUE(loaded == lens());
    using boost::serialization::make_nvp;
    // Writes the items by hand in the order the model reads them, since the constructor would
    // refuse to make a model with such numbers. The inner function captures by value because it
    // runs after stored has returned.
    const auto stored = [](double fx, double k1, int width) {
        return [=](boost::archive::polymorphic_oarchive& archive) mutable {
            double cx = 320, cy = 240, fy = 800, zero = 0;
            int height = 480;
            archive << make_nvp("Fx", fx) << make_nvp("Fy", fy) << make_nvp("Cx", cx)
                    << make_nvp("Cy", cy) << make_nvp("K1", k1) << make_nvp("K2", zero)
                    << make_nvp("P1", zero) << make_nvp("P2", zero) << make_nvp("K3", zero)
                    << make_nvp("Width", width) << make_nvp("Height", height);
        };
    };
    // The first string is the item the error must name. Fx is tried below and above its range: 0
    // and 2e6.
    const std::pair<const char*, std::function<void(boost::archive::polymorphic_oarchive&)>>
        cases[] = {{"Fx", stored(0, 0, 640)},
                   {"Fx", stored(2e6, 0, 640)},
                   {"K1", stored(800, 1e9, 640)},
                   {"Width", stored(800, 0, 0)}};
    for (const auto& [item, write] : cases) {
        const std::string data = archive_testing::write(GetParam(), write);
        CameraModel target;
        try {
            archive_testing::read(GetParam(), data, [&](boost::archive::polymorphic_iarchive& a) {
                // Called directly, without an enclosing named item, to match the bare items that
                // stored writes.
                target.serialize(a, 0);
            });
            ADD_FAILURE() << item << " was taken";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(),
                      std::string("CameraModel::serialize - ") + item + " out of range");
        }
        // A refused read must leave the model as it was. Width is the telling case: nine good
        // items are read before it, and none of them may have reached the target.
        EXPECT_TRUE(target == CameraModel());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CameraModelArchive, testing::ValuesIn(archive_testing::allKinds),
                         archive_testing::kindName);

} // namespace
