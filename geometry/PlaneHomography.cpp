/*
 * Turns four picture corners and a size in length units into two 3 x 3 matrices, one for each
 * direction. Corners passed in are tested first, since a degenerate quadrilateral does not define
 * a perspective; the matrices are then solved once, and a conversion is a matrix product and a
 * division. Only the corners and the size are stored and compared, and loading goes back through
 * the checking constructor, which builds the matrices anew.
 */
#include "geometry/PlaneHomography.h"

#include "imaging/Serialization.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <stdexcept>

namespace {

constexpr double maxCoordinate = 1e9;

// Twice the signed area of the triangle a, b, c, positive for a clockwise turn as seen with y
// downwards: (0, 0), (1, 0), (1, 1) gives 1.
double cross(const Vector2D& a, const Vector2D& b, const Vector2D& c) {
    return (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
}

void checkRectangle(const PlaneHomography::Corners& corners, double width, double height) {
    if (!(std::isfinite(width) && std::isfinite(height) && width > 0.0 && height > 0.0))
        throw std::invalid_argument(
            "PlaneHomography - The rectangle's size must be numbers above 0");
    double longest = 0.0;
    for (int i = 0; i < 4; ++i) {
        const Vector2D& point = corners[i];
        // Written as a negated comparison so that NaN, which fails every comparison, is refused
        // too.
        if (!(std::abs(point[0]) <= maxCoordinate && std::abs(point[1]) <= maxCoordinate))
            throw std::invalid_argument("PlaneHomography - A corner is not a picture position");
        longest = std::max(longest, (corners[(i + 1) % 4] - point).length());
    }
    // A convex quadrilateral turns the same way at each corner; three corners on a line (a turn
    // of nearly 0 against the sides' lengths), a crossed order or a turn back do not.
    double turns[4];
    for (int i = 0; i < 4; ++i)
        turns[i] = cross(corners[i], corners[(i + 1) % 4], corners[(i + 2) % 4]);
    // A turn is a product of two lengths, so the limit grows with the square of the longest side:
    // at 1000 pixels a turn must exceed 1.
    const double least = 1e-6 * longest * longest;
    // The first corner sets the direction and the others must agree, so corners listed in either
    // direction are accepted.
    const bool clockwise = turns[0] > 0.0;
    for (const double turn : turns)
        if (!(std::abs(turn) > least) || (turn > 0.0) != clockwise)
            throw std::invalid_argument(
                "PlaneHomography - The corners do not go around a rectangle");
    // The diagonal from the first to the third corner splits the shape into two triangles, whose
    // turns have the same sign by now. A unit square gives 0.5 * (1 + 1) = 1 and just passes.
    const double area = 0.5 * std::abs(cross(corners[0], corners[1], corners[2]) +
                                       cross(corners[2], corners[3], corners[0]));
    if (!(area >= 1.0))
        throw std::invalid_argument("PlaneHomography - The rectangle's area is too small");
}

// The division by w makes the matrix's overall scale irrelevant. Where w is 0 the position has no
// image in the other plane and the quotients are not finite.
Vector2D apply(const cv::Matx33d& h, const Vector2D& p) {
    const double w = h(2, 0) * p[0] + h(2, 1) * p[1] + h(2, 2);
    return Vector2D((h(0, 0) * p[0] + h(0, 1) * p[1] + h(0, 2)) / w,
                    (h(1, 0) * p[0] + h(1, 1) * p[1] + h(1, 2)) / w);
}

} // namespace

PlaneHomography::PlaneHomography()
    : corners{Vector2D(0, 0), Vector2D(1, 0), Vector2D(1, 1), Vector2D(0, 1)}, width(1.0),
      height(1.0) {
    build();
}

PlaneHomography::PlaneHomography(const Corners& corners, double width, double height)
    : corners(corners), width(width), height(height) {
    checkRectangle(corners, width, height);
    build();
}

// Four exact correspondences define the perspective: the eight equations of h (h33 = 1) are
// solved in double precision here, as the library's getPerspectiveTransform takes single
// precision points only.
void PlaneHomography::build() {
    const double plane[4][2] = {{0.0, 0.0}, {width, 0.0}, {width, height}, {0.0, height}};
    cv::Matx<double, 8, 8> a = cv::Matx<double, 8, 8>::zeros();
    cv::Vec<double, 8> b;
    for (int i = 0; i < 4; ++i) {
        const double x = corners[i][0];
        const double y = corners[i][1];
        const double u = plane[i][0];
        const double v = plane[i][1];
        // From u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), multiplied out so that the unknowns
        // stand on the left. A corner at (100, 50) with u = 30 gives the row 100, 50, 1, 0, 0, 0,
        // -3000, -1500 and the right side 30.
        const double rowU[8] = {x, y, 1.0, 0.0, 0.0, 0.0, -x * u, -y * u};
        const double rowV[8] = {0.0, 0.0, 0.0, x, y, 1.0, -x * v, -y * v};
        for (int j = 0; j < 8; ++j) {
            a(2 * i, j) = rowU[j];
            a(2 * i + 1, j) = rowV[j];
        }
        b[2 * i] = u;
        b[2 * i + 1] = v;
    }
    cv::Vec<double, 8> h;
    cv::solve(a, b, h, cv::DECOMP_SVD);
    forward = cv::Matx33d(h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], 1.0);
    backward = forward.inv();
}

Vector2D PlaneHomography::toPlane(const Vector2D& picture) const {
    return apply(forward, picture);
}

Vector2D PlaneHomography::toPicture(const Vector2D& plane) const {
    return apply(backward, plane);
}

double PlaneHomography::unitsPerPixel(const Vector2D& picture) const {
    // The Jacobian of the perspective at the position, by its closed form.
    const cv::Matx33d& h = forward;
    const double w = h(2, 0) * picture[0] + h(2, 1) * picture[1] + h(2, 2);
    const Vector2D p = toPlane(picture);
    // Quotient rule: the derivative of a plane coordinate is its row's coefficient less the
    // coordinate times that of the last row, over w.
    const double a = (h(0, 0) - p[0] * h(2, 0)) / w;
    const double b = (h(0, 1) - p[0] * h(2, 1)) / w;
    const double c = (h(1, 0) - p[1] * h(2, 0)) / w;
    const double d = (h(1, 1) - p[1] * h(2, 1)) / w;
    // Corners listed counterclockwise give a negative determinant, hence the absolute value. A
    // square of 100 pixels standing for 50 units has a = d = 0.5 and b = c = 0, so the result is
    // 0.5.
    return std::sqrt(std::abs(a * d - b * c));
}

// Compares exactly, without tolerance; the matrices follow from these values and need no test.
bool PlaneHomography::operator==(const PlaneHomography& other) const {
    for (int i = 0; i < 4; ++i)
        if (corners[i][0] != other.corners[i][0] || corners[i][1] != other.corners[i][1])
            return false;
    return width == other.width && height == other.height;
}

template <class Archive> void PlaneHomography::serialize(Archive& archive, unsigned version) {
    checkClassVersion(archive, "PlaneHomography", version, 0);
    const char* owner = "PlaneHomography";
    static const char* const names[4][2] = {{"X1", "Y1"}, {"X2", "Y2"}, {"X3", "Y3"}, {"X4", "Y4"}};
    // Works on copies, so a refused file leaves the object as it was.
    Corners stored = corners;
    double storedWidth = width;
    double storedHeight = height;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j)
            rangedNvp(archive, owner, names[i][j], stored[i][j], -maxCoordinate, maxCoordinate);
    rangedNvp(archive, owner, "Width", storedWidth, 0.0, maxCoordinate);
    rangedNvp(archive, owner, "Height", storedHeight, 0.0, maxCoordinate);
    if constexpr (Archive::is_loading::value) {
        try {
            *this = PlaneHomography(stored, storedWidth, storedHeight);
        } catch (const std::invalid_argument&) {
            // The constructor's std::invalid_argument is not a std::runtime_error, so it is
            // translated for callers that catch the latter on loading.
            throw std::runtime_error("PlaneHomography::serialize - Corners out of range");
        }
    }
}

ODREL_SERIALIZE_INSTANCES(PlaneHomography);
