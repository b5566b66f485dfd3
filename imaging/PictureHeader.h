#pragma once

#include <string>

// The size of a picture as its file's header states it, read before any pixel is decoded, so
// that a small file that would decode into gigabytes can be refused. Knows the formats the
// program opens pictures of: PNG, JPEG, BMP, TIFF, PBM/PGM/PPM, Sun raster and WebP.
class PictureHeader {
public:
    // Largest width or height written: a header that states more is far above any picture read.
    static constexpr long long largestSide = 1LL << 31;

    // Writes the width and height stated by the header at the start of bytes, each 0 to
    // largestSide (so that their product is a number), and returns true; false when the bytes
    // start with no header of a known format or the header is cut short.
    static bool size(const std::string& bytes, long long& width, long long& height);
};
