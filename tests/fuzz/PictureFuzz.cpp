// Fuzz target over the reading of picture files as File/Open/Image does it: the size the header
// states (PictureHeader), then the picture read as stored (Image, which checks that size before
// it decodes) and brought to 8 bits by its range. Every input must be refused with an exception
// or give a picture of one to four channels, no larger than its header states.
//
// Pictures whose header states more than fuzzPixels are not decoded here: the program reads them
// up to Image::maxPixels, and a few bytes that state a picture of many megapixels would make the
// decoder take seconds and hundreds of megabytes for each; the refusal above Image::maxPixels is
// the header's alone, which every input still goes through.

#include "ScratchFile.h"
#include "imaging/ErrorHandler.h"
#include "imaging/Image.h"
#include "imaging/LibraryThreads.h"
#include "imaging/PictureHeader.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

constexpr long long fuzzPixels = 1 << 20;

[[noreturn]] void fail(const char* what, long long width, long long height, const cv::Mat& read) {
    std::fprintf(stderr, "PictureFuzz: %s: header %lldx%lld, read %dx%d with %d channels\n", what,
                 width, height, read.cols, read.rows, read.channels());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ErrorHandler::install();
    LibraryThreads::configureWindow(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    long long width = 0;
    long long height = 0;
    if (!PictureHeader::size(bytes, width, height))
        return 0;
    if (width * height > fuzzPixels)
        return 0;
    const ScratchFile file(".picture", data, size);
    try {
        Image picture(file.getName(), -1);
        const cv::Mat& read = picture.get();
        if (read.channels() < 1 || read.channels() > 4)
            fail("a picture of an unusable channel count was read", width, height, read);
        // The header's size is what the limit is checked on: the decoder may find fewer pixels
        // (a second directory or frame header it prefers), never more.
        if (static_cast<long long>(read.cols) * read.rows > width * height)
            fail("the picture read is larger than its header states", width, height, read);
        double lowest = 0;
        double highest = 0;
        picture.toEightBits(lowest, highest);
        if (picture.get().depth() != CV_8U)
            fail("the picture was not brought to 8 bits", width, height, picture.get());
    } catch (const std::exception&) {
    }
    return 0;
}
