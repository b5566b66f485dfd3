#pragma once

#include <opencv2/core.hpp>

#include <string>

// The program's one picture type: owns one cv::Mat (the whole picture) together with a region of
// interest (the whole picture when none is set) and a channel of interest (0 = all channels,
// 1 to 4 one channel). Library calls work on view(), the region of interest, which shares the
// pixels. Frames travel by swap(); copy construction is the one explicit deep copy.
class Image {
public:
    class RoiKeeper;
    class CoiKeeper;

    Image() = default;
    // Takes the picture; the region of interest is the whole picture.
    explicit Image(cv::Mat picture);
    // Deep copy of the pixels, the region and the channel of interest.
    Image(const Image& other);
    Image& operator=(const Image&) = delete;
    // A new picture. depthCode 0 to 6: 8U, 8S, 16U, 16S, 32S, 32F, 64F.
    // Throws std::runtime_error "Image - Depth isn't supported" or "Image - C'tor failed".
    Image(int width, int height, int channels, int depthCode);
    // Loads a picture file: channels 1 = grey, 3 = colour, -1 = as stored.
    // Throws std::domain_error "Image - Number of channels not supported" or
    // std::runtime_error "Image - C'tor failed".
    Image(const std::string& fileName, int channels);

    void swap(Image& other) noexcept;

    cv::Mat& get() { return mat; }
    const cv::Mat& get() const { return mat; }
    // The region of interest as a matrix sharing this image's pixels.
    cv::Mat view() const;
    bool hasData() const { return !mat.empty(); }

    unsigned getWidth() const;
    unsigned getHeight() const;
    // 1 to 4; std::out_of_range "Image::getNChannels - Invalid number of channels" otherwise.
    int getNChannels() const;
    // 0 to 4; std::out_of_range "Image::getCOI - Invalid channel" otherwise.
    int getCOI() const;
    // std::out_of_range "Image::setCOI - Invalid channel" outside 0 to the number of channels.
    void setCOI(int coi);
    cv::Rect getROI() const;
    // Clips the rectangle to the picture. A rectangle of negative size or wholly outside the
    // picture gives std::out_of_range "Image::setROI - Invalid region".
    void setROI(const cv::Rect& rect);

    // Copies channel 1 to 4 of the region of interest into work, reserved as one 8-bit channel
    // of the region's size (reserved before the channel is checked).
    void getChannel(unsigned channel, Image& work) const;
    // Writes the one-channel region of src into channel 1 to 4 of this image's region.
    void setChannel(unsigned channel, const Image& src);

    // Name of a channel: index 0 the whole channel sequence ("GRAY", "BGR", "BGRA"), 1 to 4 its
    // letter; a one-channel image answers its sequence for every index.
    std::string GetChannel(unsigned index) const;
    // Number of a channel name: 1 to 4 for a letter, 0 for the whole sequence (the channel of
    // interest for a one-channel image).
    int GetChannel(const std::string& name) const;
    // "GRAY", "BGR", "BGRA" for 1, 3, 4 channels, empty for two or for an empty image.
    std::string getChannelSequence() const;

    // Makes this image usable as a work area of width x height: replaced only when it is empty,
    // smaller, or of another layout (keeping the channel of interest); the region of interest is
    // then (0, 0, width, height).
    void reserve(int width, int height, int channels, int depthCode);

private:
    void restoreROI(const cv::Rect& rect) noexcept;
    void restoreCOI(int channel) noexcept;

    cv::Mat mat;
    cv::Rect roi;
    int coi = 0;
};

// Restores the region of interest of the guarded Image object when it goes out of scope,
// whatever picture that object holds by then.
class Image::RoiKeeper {
public:
    explicit RoiKeeper(Image& image) : image(image), rect(image.getROI()) {}
    // Never throws: a rectangle that no longer fits the picture is clipped to it.
    ~RoiKeeper() { image.restoreROI(rect); }
    RoiKeeper(const RoiKeeper&) = delete;
    RoiKeeper& operator=(const RoiKeeper&) = delete;
    const cv::Rect& getRect() const { return rect; }

private:
    Image& image;
    cv::Rect rect;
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
