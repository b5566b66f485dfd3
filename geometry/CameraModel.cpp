/*
 * Maps picture positions between a real lens and an ideal one, and keeps the lens model in files
 * and archives. distort applies the model directly, while undistort has to search for the position
 * that distort would take to the given one. The constructors shown, load and serialize hold the
 * values to the same limits, so the arithmetic can divide by the focal lengths without asking
 * again. undistort answers with not-a-number where it finds no inverse, and its callers have to
 * reckon with that.
 */
#include "geometry/CameraModel.h"

#include "imaging/Serialization.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace {

// 2^26 pixels, as in a picture of 8192 x 8192.
constexpr long long maxPixels = 1LL << 26;
constexpr std::uintmax_t maxFileSize = 1 << 20;

// 0 is refused because distort and undistort divide by the focal length.
bool isFocal(double f) {
    return f > 0.0 && f <= CameraModel::maxFocal;
}
bool isCentre(double c) {
    return std::abs(c) <= CameraModel::maxCentre;
}
bool isCoefficient(double k) {
    return std::abs(k) <= CameraModel::maxDistortion;
}
// The product is taken in long long, since 65536 x 65536 is 2^32 and would overflow an int. With a
// width of 65536 the greatest height allowed is 1024.
bool isSize(cv::Size size) {
    return size.width >= 1 && size.height >= 1 && size.width <= 65536 && size.height <= 65536 &&
           static_cast<long long>(size.width) * size.height <= maxPixels;
}

std::runtime_error unreadable(const std::string& path, const std::string& why) {
    return std::runtime_error("CameraModel - Cannot read the lens model \"" + path + "\": " + why);
}

} // namespace

CameraModel::CameraModel(double fx, double fy, double cx, double cy, const Distortion& distortion,
                         cv::Size imageSize)
    : fX(fx), fY(fy), cX(cx), cY(cy), coefficients(distortion), size(imageSize) {
    check();
}

// The other constructor runs first, so a matrix wrong in several ways is reported by its focal
// length, centre, coefficients or size before its remaining elements are looked at.
CameraModel::CameraModel(const cv::Matx33d& m, const cv::Vec<double, 5>& d, cv::Size imageSize)
    : CameraModel(m(0, 0), m(1, 1), m(0, 2), m(1, 2), Distortion{d[0], d[1], d[2], d[3], d[4]},
                  imageSize) {
    // The model keeps only four numbers of the matrix. The others must be exactly those
    // cameraMatrix writes back, or a skew would be lost silently.
    if (!(m(0, 1) == 0.0 && m(1, 0) == 0.0 && m(2, 0) == 0.0 && m(2, 1) == 0.0 && m(2, 2) == 1.0))
        throw std::invalid_argument("CameraModel - Camera matrix out of range");
}

// Negated comparisons throughout, so that a number that is not a number is refused too.
void CameraModel::check() const {
    if (!(isFocal(fX) && isFocal(fY)))
        throw std::invalid_argument("CameraModel - Focal length out of range");
    if (!(isCentre(cX) && isCentre(cY)))
        throw std::invalid_argument("CameraModel - Principal point out of range");
    const Distortion& d = coefficients;
    if (!(isCoefficient(d.k1) && isCoefficient(d.k2) && isCoefficient(d.p1) &&
          isCoefficient(d.p2) && isCoefficient(d.k3)))
        throw std::invalid_argument("CameraModel - Distortion coefficient out of range");
    if (!isSize(size))
        throw std::invalid_argument("CameraModel - Image size out of range");
}

cv::Matx33d CameraModel::cameraMatrix() const {
    return cv::Matx33d(fX, 0.0, cX, 0.0, fY, cY, 0.0, 0.0, 1.0);
}

// k3 comes last, behind p1 and p2; the constructor from a vector and load rely on the same order.
cv::Vec<double, 5> CameraModel::distortionVector() const {
    const Distortion& d = coefficients;
    return cv::Vec<double, 5>(d.k1, d.k2, d.p1, d.p2, d.k3);
}

// Works in coordinates relative to the centre and divided by the focal length. With focal lengths
// 1100, centre (642, 478), k1 = -0.25 and k2 = 0.1, the position (1192, 478) has x = 0.5 and r2 =
// 0.25, so radial is 0.94375 and the result is (1161.0625, 478).
Vector2D CameraModel::distort(const Vector2D& ideal) const {
    const double x = (ideal[0] - cX) / fX;
    const double y = (ideal[1] - cY) / fY;
    const Distortion& d = coefficients;
    const double r2 = x * x + y * y;
    const double radial = 1.0 + r2 * (d.k1 + r2 * (d.k2 + r2 * d.k3));
    const double xd = x * radial + 2.0 * d.p1 * x * y + d.p2 * (r2 + 2.0 * x * x);
    const double yd = y * radial + d.p1 * (r2 + 2.0 * y * y) + 2.0 * d.p2 * x * y;
    return Vector2D(fX * xd + cX, fY * yd + cY);
}

// Newton's method on the distortion in normalised coordinates, from the distorted position:
// the library's own fixed-point iteration needs many more steps for a strong lens near the
// corners (its default five leave errors of pixels there), Newton's a handful (a step below 1e-12,
// about 1e-9 px, ends it).
Vector2D CameraModel::undistort(const Vector2D& picture) const {
    const double xd = (picture[0] - cX) / fX;
    const double yd = (picture[1] - cY) / fY;
    const Distortion& d = coefficients;
    double x = xd;
    double y = yd;
    // The limit ends a search that keeps jumping about without settling; it then counts as having
    // no inverse.
    for (int step = 0; step < 30; ++step) {
        const double r2 = x * x + y * y;
        const double radial = 1.0 + r2 * (d.k1 + r2 * (d.k2 + r2 * d.k3));
        // The derivative of radial by r2. By the chain rule radial changes by 2 * x * slope along
        // x and by 2 * y * slope along y.
        const double slope = d.k1 + r2 * (2.0 * d.k2 + 3.0 * r2 * d.k3);
        // fx and fy are here what distorting the present guess misses the wanted position by, not
        // the focal lengths.
        const double fx = x * radial + 2.0 * d.p1 * x * y + d.p2 * (r2 + 2.0 * x * x) - xd;
        const double fy = y * radial + d.p1 * (r2 + 2.0 * y * y) + 2.0 * d.p2 * x * y - yd;
        // a, b and c are the derivatives of the two misses: a of fx by x, c of fy by y, and b both
        // of fx by y and of fy by x, which are equal in this model.
        const double a = radial + 2.0 * x * x * slope + 2.0 * d.p1 * y + 6.0 * d.p2 * x;
        const double b = 2.0 * x * y * slope + 2.0 * d.p1 * x + 2.0 * d.p2 * y;
        const double c = radial + 2.0 * y * y * slope + 6.0 * d.p1 * y + 2.0 * d.p2 * x;
        const double determinant = a * c - b * b;
        // Beyond the fold of the lens (the radial factor turning back), the model has no
        // inverse that continues the picture's own.
        if (!(determinant > 0.0) || !(radial > 0.0))
            break;
        // Solves the two linear equations by Cramer's rule; the determinant has been found above 0
        // by now.
        const double dx = (c * fx - b * fy) / determinant;
        const double dy = (a * fy - b * fx) / determinant;
        x -= dx;
        y -= dy;
        if (std::abs(dx) < 1e-12 && std::abs(dy) < 1e-12)
            return Vector2D(fX * x + cX, fY * y + cY);
    }
    // Reached from the break as well as after 30 steps. An input that is not a number ends here
    // too, as its determinant fails the test above.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return Vector2D(nan, nan);
}

bool CameraModel::operator==(const CameraModel& other) const {
    const Distortion& a = coefficients;
    const Distortion& b = other.coefficients;
    return fX == other.fX && fY == other.fY && cX == other.cX && cY == other.cY && a.k1 == b.k1 &&
           a.k2 == b.k2 && a.p1 == b.p1 && a.p2 == b.p2 && a.k3 == b.k3 && size == other.size;
}

CameraModel CameraModel::load(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw unreadable(path, "it is not a file");
    // The size is looked at before the parser opens the file, so a huge file is refused without
    // being read.
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (error || bytes > maxFileSize)
        throw unreadable(path, "it is larger than 1 MiB");
    // The imaging library's errors come as std::runtime_error (imaging/ErrorHandler); they are
    // caught around its calls alone, so that the texts below stay as they are.
    cv::FileStorage storage;
    // The exception is dropped on purpose: the storage then is not open, and the check that
    // follows reports it.
    try {
        storage.open(path, cv::FileStorage::READ);
    } catch (const std::exception&) {
    }
    if (!storage.isOpened())
        throw unreadable(path, "it is not a file of the imaging library's storage");
    const cv::FileNode matrixNode = storage["camera_matrix"];
    const cv::FileNode distortionNode = storage["distortion_coefficients"];
    const cv::FileNode widthNode = storage["image_width"];
    const cv::FileNode heightNode = storage["image_height"];
    // The storage writes a matrix as a map of its rows, columns, type and data, so a plain number
    // or list under this name is refused before it is read as a matrix.
    if (matrixNode.empty() || !matrixNode.isMap())
        throw unreadable(path, "\"camera_matrix\" is missing");
    if (distortionNode.empty() || !distortionNode.isMap())
        throw unreadable(path, "\"distortion_coefficients\" is missing");
    if (!widthNode.isInt() || !heightNode.isInt())
        throw unreadable(path, "\"image_width\" or \"image_height\" is missing");
    cv::Mat matrix;
    cv::Mat distortion;
    try {
        matrixNode >> matrix;
        distortionNode >> distortion;
    } catch (const std::exception&) {
        throw unreadable(path, "a matrix cannot be read");
    }
    const int width = static_cast<int>(widthNode);
    const int height = static_cast<int>(heightNode);
    if (matrix.rows != 3 || matrix.cols != 3 || matrix.channels() != 1)
        throw unreadable(path, "\"camera_matrix\" is not a 3 x 3 matrix");
    // An empty matrix gives 0 here and is refused with the other wrong counts.
    const int count = static_cast<int>(distortion.total());
    if ((count != 4 && count != 5) || distortion.channels() != 1 ||
        (distortion.rows != 1 && distortion.cols != 1))
        throw unreadable(path, "\"distortion_coefficients\" does not hold 4 or 5 numbers");
    // The file may hold float or integer elements, but the reads below take the memory as double,
    // so both matrices are converted first.
    matrix.convertTo(matrix, CV_64F);
    distortion.convertTo(distortion, CV_64F);
    // With four numbers in the file k3 stays 0.
    cv::Vec<double, 5> coefficients(0, 0, 0, 0, 0);
    for (int i = 0; i < count; ++i)
        coefficients[i] = distortion.at<double>(i);
    // The constructor checks the ranges; its text is put behind the path, so the caller gets a
    // std::runtime_error here as for the other failures.
    try {
        return CameraModel(cv::Matx33d(matrix.ptr<double>()), coefficients,
                           cv::Size(width, height));
    } catch (const std::invalid_argument& bad) {
        throw unreadable(path, bad.what());
    }
}

void CameraModel::save(const std::string& path) const {
    try {
        // The names written below are those load looks for, and the coefficients go out as a
        // column of five, which load accepts.
        cv::FileStorage storage(path, cv::FileStorage::WRITE | cv::FileStorage::FORMAT_YAML);
        if (!storage.isOpened())
            throw std::runtime_error("");
        storage << "image_width" << size.width;
        storage << "image_height" << size.height;
        storage << "camera_matrix" << cv::Mat(cameraMatrix());
        storage << "distortion_coefficients" << cv::Mat(distortionVector());
        // Closing the file inside the try lets an error in finishing it be reported as well,
        // instead of being left to the destructor.
        storage.release();
    } catch (const std::exception&) {
        throw std::runtime_error("CameraModel - Cannot write the lens model \"" + path + "\"");
    }
}

template <class Archive> void CameraModel::serialize(Archive& archive, unsigned version) {
    checkClassVersion(archive, "CameraModel", version, 0);
    const char* owner = "CameraModel";
    // The smallest normal number above 0, as the focal lengths' range includes its lower end and 0
    // must stay out.
    constexpr double tiny = std::numeric_limits<double>::min();
    // Reading goes into a copy, so a value out of range leaves this model unchanged.
    CameraModel stored = *this;
    Distortion& d = stored.coefficients;
    rangedNvp(archive, owner, "Fx", stored.fX, tiny, maxFocal);
    rangedNvp(archive, owner, "Fy", stored.fY, tiny, maxFocal);
    rangedNvp(archive, owner, "Cx", stored.cX, -maxCentre, maxCentre);
    rangedNvp(archive, owner, "Cy", stored.cY, -maxCentre, maxCentre);
    rangedNvp(archive, owner, "K1", d.k1, -maxDistortion, maxDistortion);
    rangedNvp(archive, owner, "K2", d.k2, -maxDistortion, maxDistortion);
    rangedNvp(archive, owner, "P1", d.p1, -maxDistortion, maxDistortion);
    rangedNvp(archive, owner, "P2", d.p2, -maxDistortion, maxDistortion);
    rangedNvp(archive, owner, "K3", d.k3, -maxDistortion, maxDistortion);
    rangedNvp(archive, owner, "Width", stored.size.width, 1, 65536);
    rangedNvp(archive, owner, "Height", stored.size.height, 1, 65536);
    if constexpr (Archive::is_loading::value) {
        // The sides were checked one by one; 65536 x 65536 passes both ranges and is refused only
        // here, for its number of pixels.
        if (!isSize(stored.size))
            throw std::runtime_error("CameraModel::serialize - Height out of range");
        *this = stored;
    }
}

ODREL_SERIALIZE_INSTANCES(CameraModel);
