#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <opencv2/core.hpp>

#include <string>

// The program's one picture type: owns one cv::Mat (the whole picture) together with a region of
// interest (the whole picture when none is set) and a channel of interest (0 = all channels,
// 1 to 4 one channel). Library calls work on view(), the region of interest, which shares the
// pixels. Frames travel by swap() and move; copy construction is the one explicit deep copy. A
// frame also carries the time it shows (the camera's capture time, a video's start of playback plus
// the frame's media time); a picture without one holds not_a_date_time. The time travels with the
// pixels: it is copied and swapped with them.
class Image {
public:
    class RoiKeeper;
    class CoiKeeper;

    Image() = default;
    // Takes the picture; the region of interest is the whole picture.
    explicit Image(cv::Mat picture);
    // Deep copy of the pixels, the region and the channel of interest, and the frame's time.
    Image(const Image& other);
    // Takes other's picture, region, channel of interest and time, leaving other empty. Without
    // it a frame returned by value from a function with more than one return would be copied.
    Image(Image&& other) noexcept;
    Image& operator=(const Image&) = delete;
    // A new picture of width x height with 1 to 4 channels; depthCode 0 to 6: 8U, 8S, 16U, 16S,
    // 32S, 32F, 64F. Throws std::runtime_error "Image - Depth isn't supported" for another depth
    // code (checked first), and "Image - C'tor failed" for a width or height of 0 or less (a
    // picture without pixels cannot hold data) or a channel count outside 1 to 4.
    Image(int width, int height, int channels, int depthCode);
    // Largest picture loaded, in pixels (2^26, 64 megapixels: 192 MB of 8-bit colour, and the
    // chain's work images on top), and largest picture file.
    static constexpr long long maxPixels = 1LL << 26;
    static constexpr long long maxFileSize = 1LL << 30;

    // Loads a picture file: channels 1 = grey, 3 = colour, -1 = as stored (which keeps 16-bit and
    // floating-point values; see toEightBits). Only a regular file is read; its header must state
    // a size of at most maxPixels, checked before anything is decoded. Throws
    // std::domain_error "Image - Number of channels not supported", std::runtime_error
    // "Image - Not a regular file: \"<name>\"", "Image - The picture is larger than 67108864
    // pixels", "Image - The picture file is larger than 1073741824 bytes" or "Image - C'tor
    // failed" (no such file, a format of unknown header, or not decodable).
    Image(const std::string& fileName, int channels);

    // Converts a picture of another depth than 8-bit unsigned to that depth by its range: the
    // lowest value becomes 0, the highest 255 (a picture of one value becomes 0; values that
    // are not finite count as 0). Writes the range and returns true when it converted; false,
    // changing nothing, for an 8-bit or empty picture.
    bool toEightBits(double& lowest, double& highest);

    void swap(Image& other) noexcept;
    // Makes this image a copy of other (pixels, region and channel of interest, time), written
    // into this image's own picture when that has other's size and type and is shared with no
    // other matrix: a frame copied into the same buffer every time allocates nothing.
    void copyFrom(const Image& other);
    // The same, but of the pixels only those of the part (in the coordinates of other's region
    // of interest, clipped to it) when this image's own picture can be written into: its other
    // pixels stay as they were. For a frame of which only a part is read.
    void copyFrom(const Image& other, const cv::Rect& part);

    cv::Mat& get() { return mat; }
    const cv::Mat& get() const { return mat; }
    // The region of interest as a matrix sharing this image's pixels.
    cv::Mat view() const;
    bool hasData() const { return !mat.empty(); }

    // The time the frame shows; not_a_date_time when it has none (a still picture).
    const boost::posix_time::ptime& getTime() const { return time; }
    void setTime(const boost::posix_time::ptime& frameTime) { time = frameTime; }
    bool hasTime() const { return !time.is_special(); }

    unsigned getWidth() const;
    unsigned getHeight() const;
    // 1 to 4; std::out_of_range "Image::getNChannels - Invalid number of channels" otherwise.
    int getNChannels() const;
    // 0 to 4; std::out_of_range "Image::getCOI - Invalid channel" otherwise.
    int getCOI() const;
    // std::out_of_range "Image::setCOI - Invalid channel" outside 0 to the number of channels.
    void setCOI(int coi);
    // The region of interest; the whole picture when none was set, (0, 0, 0, 0) for an image
    // without pixel data.
    cv::Rect getROI() const;
    // Clips the rectangle to the picture. A rectangle of negative size, one that starts at or
    // beyond the right or bottom edge, or one that ends before the picture begins gives
    // std::out_of_range "Image::setROI - Invalid region"; a zero width or height is allowed.
    void setROI(const cv::Rect& rect);

    // Copies channel 1 to 4 of the region of interest into work, reserved as one 8-bit channel
    // of the region's size (reserved before the channel is checked: an invalid channel gives
    // std::out_of_range "Image::getChannel - Invalid channel" with work already reserved).
    // A channel this image does not have, or a depth other than 8-bit unsigned, is reported by
    // the imaging library.
    void getChannel(unsigned channel, Image& work) const;
    // Writes the one-channel region of src into channel 1 to 4 of this image's region, leaving
    // the other channels and the region of interest as they were. A channel outside 1 to 4 gives
    // std::out_of_range "Image::setChannel - Invalid channel"; regions of different sizes or
    // depths, a src of more than one channel or a channel this image does not have are reported
    // by the imaging library.
    void setChannel(unsigned channel, const Image& src);

    // Name of a channel: index 0 the whole channel sequence ("GRAY", "BGR", "BGRA"), 1 to 4 its
    // letter (empty past the end of the sequence); a one-channel image answers its sequence for
    // every index. An index above 4 gives std::out_of_range "Image::GetChannel - Invalid
    // channel"; an image without data or with two channels (empty sequence) gives
    // std::runtime_error "Image::GetChannel failed".
    std::string GetChannel(unsigned index) const;
    // Number of a channel name: 1 to 4 for a letter of a multi-channel image, 0 for the whole
    // sequence (the channel of interest for a one-channel image). Only the first four characters
    // of a longer name are compared with the sequence. An unknown name gives std::runtime_error
    // "Image::GetChannel - invalid channel name"; an image without data or with an empty
    // sequence gives std::runtime_error "Image::GetChannel failed".
    int GetChannel(const std::string& name) const;
    // "GRAY", "BGR", "BGRA" for 1, 3, 4 channels, empty for two or for an empty image.
    std::string getChannelSequence() const;

    // Makes this image usable as a work area of width x height: replaced by a new picture of
    // exactly that size only when it is empty, narrower, lower, or of another channel count or
    // depth (the new picture keeps the old one's channel of interest, or 0 when it has fewer
    // channels); the region of interest is then (0, 0, width, height). A work image therefore
    // only grows, and a smaller request allocates nothing. Replacing throws what the
    // constructor throws: a width or height of 0 on an image that must be replaced gives
    // "Image - C'tor failed", while on a larger image it sets an empty region. A negative width
    // or height gives "Image - C'tor failed" or std::out_of_range "Image::setROI - Invalid
    // region".
    void reserve(int width, int height, int channels, int depthCode);

private:
    void restoreROI(const cv::Rect& rect) noexcept;
    void restoreCOI(int channel) noexcept;

    cv::Mat mat;
    cv::Rect roi;
    int coi = 0;
    boost::posix_time::ptime time;
};

// Restores the region of interest of the guarded Image object when it goes out of scope,
// whatever picture that object holds by then.
class Image::RoiKeeper {
public:
    explicit RoiKeeper(Image& image)
        : image(image), rect(image.getROI()), hadData(image.hasData()) {}
    // Never throws: a rectangle that no longer fits the picture is clipped to it as setROI
    // does, and one that setROI would refuse (wholly outside the picture) becomes the whole
    // picture. An image without data has no region to remember:
    // guarding one leaves the region of the picture it holds at the end as it is.
    ~RoiKeeper() {
        if (hadData)
            image.restoreROI(rect);
    }
    RoiKeeper(const RoiKeeper&) = delete;
    RoiKeeper& operator=(const RoiKeeper&) = delete;
    const cv::Rect& getRect() const { return rect; }

private:
    Image& image;
    cv::Rect rect;
    bool hadData;
};

// Restores the channel of interest of the guarded Image object when it goes out of scope.
class Image::CoiKeeper {
public:
    explicit CoiKeeper(Image& image) : image(image), coi(image.getCOI()) {}
    // Never throws: a channel the picture no longer has becomes 0.
    ~CoiKeeper() { image.restoreCOI(coi); }
    CoiKeeper(const CoiKeeper&) = delete;
    CoiKeeper& operator=(const CoiKeeper&) = delete;
    int getCOI() const { return coi; }

private:
    Image& image;
    int coi;
};
