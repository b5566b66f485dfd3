#include "imaging/Image.h"

#include "imaging/PictureHeader.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The old library's depth codes 0 to 6 are exactly the matrix depths CV_8U ... CV_64F.
bool isDepthCode(int depthCode) {
    return depthCode >= 0 && depthCode <= 6;
}

cv::Rect wholePicture(const cv::Mat& mat) {
    return cv::Rect(0, 0, mat.cols, mat.rows);
}

// The old library's rule for a region of interest: it may reach outside the picture and is
// clipped to it, but it must start before the right and bottom edges, end after the left and
// top edges, and may not have a negative size (a zero size is allowed). Writes the clipped
// region and returns true, or returns false and leaves clipped alone. The far edges are summed
// in 64 bits, so that a huge width cannot overflow.
bool clipRegion(const cv::Rect& rect, const cv::Mat& mat, cv::Rect& clipped) {
    const long long right = static_cast<long long>(rect.x) + rect.width;
    const long long bottom = static_cast<long long>(rect.y) + rect.height;
    if (rect.width < 0 || rect.height < 0 || rect.x >= mat.cols || rect.y >= mat.rows ||
        right < (rect.width > 0 ? 1 : 0) || bottom < (rect.height > 0 ? 1 : 0))
        return false;
    const int x0 = std::max(rect.x, 0);
    const int y0 = std::max(rect.y, 0);
    const int x1 = static_cast<int>(std::min<long long>(right, mat.cols));
    const int y1 = static_cast<int>(std::min<long long>(bottom, mat.rows));
    clipped = cv::Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

// The bytes of a picture file. Only a regular file is read, through one descriptor opened without
// blocking, so that a FIFO or a device named as a picture never hangs the program.
std::string readPictureFile(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("Image - C'tor failed");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error("Image - Not a regular file: \"" + fileName + "\"");
    if (info.st_size > Image::maxFileSize)
        throw std::runtime_error("Image - The picture file is larger than " +
                                 std::to_string(Image::maxFileSize) + " bytes");
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(fd, &bytes[done], bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace

Image::Image(cv::Mat picture) : mat(std::move(picture)), roi(wholePicture(mat)) {}

Image::Image(const Image& other)
    : mat(other.mat.clone()), roi(other.roi), coi(other.coi), time(other.time) {}

Image::Image(Image&& other) noexcept {
    swap(other);
}

Image::Image(int width, int height, int channels, int depthCode) {
    if (!isDepthCode(depthCode))
        throw std::runtime_error("Image - Depth isn't supported");
    // Checked before the type is formed: CV_MAKETYPE shifts (channels - 1), which must not be
    // negative.
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4)
        throw std::runtime_error("Image - C'tor failed");
    mat.create(height, width, CV_MAKETYPE(depthCode, channels));
    if (mat.empty())
        throw std::runtime_error("Image - C'tor failed");
    roi = wholePicture(mat);
}

Image::Image(const std::string& fileName, int channels) {
    int flag = 0;
    switch (channels) {
    case 1:
        flag = cv::IMREAD_GRAYSCALE;
        break;
    case 3:
        flag = cv::IMREAD_COLOR;
        break;
    case -1:
        flag = cv::IMREAD_UNCHANGED;
        break;
    default:
        throw std::domain_error("Image - Number of channels not supported");
    }
    const std::string bytes = readPictureFile(fileName);
    long long width = 0;
    long long height = 0;
    if (!PictureHeader::size(bytes, width, height))
        throw std::runtime_error("Image - C'tor failed");
    // Checked before the library decodes anything: a small file can state a picture of
    // gigabytes.
    if (width * height > maxPixels)
        throw std::runtime_error("Image - The picture is larger than " + std::to_string(maxPixels) +
                                 " pixels");
    const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8U,
                          const_cast<char*>(bytes.data()));
    mat = cv::imdecode(encoded, flag);
    // A picture of more than four channels has no channel sequence; the program treats it as
    // unreadable.
    if (mat.empty() || mat.channels() > 4)
        throw std::runtime_error("Image - C'tor failed");
    roi = wholePicture(mat);
}

bool Image::toEightBits(double& lowest, double& highest) {
    if (mat.empty() || mat.depth() == CV_8U)
        return false;
    // All channels at once, as one channel of all the values.
    cv::Mat values = mat.reshape(1);
    if (mat.depth() == CV_32F || mat.depth() == CV_64F) {
        const double infinity = std::numeric_limits<double>::infinity();
        const cv::Mat unusable = (values != values) | (values == infinity) | (values == -infinity);
        values.setTo(0, unusable);
    }
    cv::minMaxLoc(values, &lowest, &highest);
    const double scale = highest > lowest ? 255.0 / (highest - lowest) : 0.0;
    cv::Mat converted;
    mat.convertTo(converted, CV_MAKETYPE(CV_8U, mat.channels()), scale, -lowest * scale);
    mat = converted;
    return true;
}

void Image::copyFrom(const Image& other) {
    // A picture another matrix still looks at is left to it, not written over.
    if (mat.u && mat.u->refcount > 1)
        mat.release();
    other.mat.copyTo(mat);
    roi = other.roi;
    coi = other.coi;
    time = other.time;
}

void Image::copyFrom(const Image& other, const cv::Rect& part) {
    const bool writable = !(mat.u && mat.u->refcount > 1);
    if (!writable || !other.hasData() || mat.size() != other.mat.size() ||
        mat.type() != other.mat.type()) {
        copyFrom(other);
        return;
    }
    const cv::Rect inPicture = (part + other.roi.tl()) & other.roi;
    if (inPicture.area() > 0) {
        cv::Mat target = mat(inPicture);
        other.mat(inPicture).copyTo(target);
    }
    roi = other.roi;
    coi = other.coi;
    time = other.time;
}

void Image::swap(Image& other) noexcept {
    std::swap(mat, other.mat);
    std::swap(roi, other.roi);
    std::swap(coi, other.coi);
    std::swap(time, other.time);
}

cv::Mat Image::view() const {
    return hasData() ? cv::Mat(mat, roi) : cv::Mat();
}

unsigned Image::getWidth() const {
    if (mat.cols < 0)
        throw std::runtime_error("Image::getWidth failed");
    return static_cast<unsigned>(mat.cols);
}

unsigned Image::getHeight() const {
    if (mat.rows < 0)
        throw std::runtime_error("Image::getHeight failed");
    return static_cast<unsigned>(mat.rows);
}

int Image::getNChannels() const {
    const int channels = mat.channels();
    if (channels < 1 || channels > 4)
        throw std::out_of_range("Image::getNChannels - Invalid number of channels");
    return channels;
}

int Image::getCOI() const {
    if (coi < 0 || coi > 4)
        throw std::out_of_range("Image::getCOI - Invalid channel");
    return coi;
}

void Image::setCOI(int channel) {
    if (channel < 0 || channel > 4 || (hasData() && channel > mat.channels()))
        throw std::out_of_range("Image::setCOI - Invalid channel");
    coi = channel;
}

cv::Rect Image::getROI() const {
    return roi;
}

void Image::setROI(const cv::Rect& rect) {
    if (!clipRegion(rect, mat, roi))
        throw std::out_of_range("Image::setROI - Invalid region");
}

void Image::restoreROI(const cv::Rect& rect) noexcept {
    if (!clipRegion(rect, mat, roi))
        roi = wholePicture(mat);
}

void Image::restoreCOI(int channel) noexcept {
    coi = (channel >= 0 && channel <= 4 && (!hasData() || channel <= mat.channels())) ? channel : 0;
}

void Image::getChannel(unsigned channel, Image& work) const {
    work.reserve(roi.width, roi.height, 1, 0);
    if (channel < 1 || channel > 4)
        throw std::out_of_range("Image::getChannel - Invalid channel");
    // mixChannels on prepared headers writes into work's buffer or reports a mismatch of depth,
    // size or channel; extractChannel would instead quietly allocate a new matrix of the
    // source's depth for the local header and leave work untouched.
    const cv::Mat source = view();
    cv::Mat target = work.view();
    const int fromTo[] = {static_cast<int>(channel) - 1, 0};
    cv::mixChannels(&source, 1, &target, 1, fromTo, 1);
}

void Image::setChannel(unsigned channel, const Image& src) {
    if (channel < 1 || channel > 4)
        throw std::out_of_range("Image::setChannel - Invalid channel");
    // The region of interest is only read here (as the view), so no guard is needed to keep it.
    // insertChannel checks that src has one channel of the same size and depth, and does not
    // reallocate a matching target.
    cv::Mat target = view();
    cv::insertChannel(src.view(), target, static_cast<int>(channel) - 1);
}

std::string Image::getChannelSequence() const {
    switch (hasData() ? mat.channels() : 0) {
    case 1:
        return "GRAY";
    case 3:
        return "BGR";
    case 4:
        return "BGRA";
    default:
        return "";
    }
}

std::string Image::GetChannel(unsigned index) const {
    if (index > 4)
        throw std::out_of_range("Image::GetChannel - Invalid channel");
    const std::string sequence = getChannelSequence();
    if (sequence.empty())
        throw std::runtime_error("Image::GetChannel failed");
    if (mat.channels() == 1 || index == 0)
        return sequence;
    if (index > sequence.size())
        return "";
    return sequence.substr(index - 1, 1);
}

int Image::GetChannel(const std::string& name) const {
    const std::string sequence = getChannelSequence();
    if (sequence.empty())
        throw std::runtime_error("Image::GetChannel failed");
    if (name.size() == 1 && mat.channels() > 1) {
        const auto position = sequence.find(name[0]);
        if (position != std::string::npos)
            return static_cast<int>(position) + 1;
    }
    if (name.substr(0, 4) != sequence)
        throw std::runtime_error("Image::GetChannel - invalid channel name");
    return mat.channels() == 1 ? getCOI() : 0;
}

void Image::reserve(int width, int height, int channels, int depthCode) {
    if (!hasData() || mat.cols < width || mat.rows < height || mat.channels() != channels ||
        mat.depth() != depthCode) {
        Image fresh(width, height, channels, depthCode);
        if (hasData())
            fresh.coi = coi <= channels ? coi : 0;
        fresh.time = time;
        swap(fresh);
    }
    // Through setROI, so that a negative size is refused instead of becoming a region that no
    // view can be made of.
    setROI(cv::Rect(0, 0, width, height));
}
