#pragma once

#include <string>

// The size of a picture as its file's header states it, read before any pixel is decoded, so
// that a small file that would decode into gigabytes can be refused. Knows the formats the
// program opens pictures of: PNG, JPEG, BMP, TIFF, PBM/PGM/PPM, Sun raster and WebP.
class PictureHeader {
public:
    // Writes the width and height stated by the header at the start of bytes and returns true;
    // false when the bytes start with no header of a known format or the header is cut short.
    static bool size(const std::string& bytes, long long& width, long long& height);
};
