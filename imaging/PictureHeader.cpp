#include "imaging/PictureHeader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

bool startsWith(const std::string& bytes, const char* signature, std::size_t length) {
    return bytes.size() >= length && bytes.compare(0, length, signature, length) == 0;
}

std::uint32_t byteAt(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// Unsigned numbers of count bytes at an offset; the caller has checked that they are there.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | byteAt(bytes, at + i);
    return value;
}

std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | byteAt(bytes, at + i);
    return value;
}

bool jpegSize(const std::string& bytes, long long& width, long long& height) {
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (byteAt(bytes, at) != 0xFF)
            return false;
        const std::uint32_t marker = byteAt(bytes, at + 1);
        // Fill bytes, and markers without a segment.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::uint32_t length = bigEndian(bytes, at + 2, 2);
        // Start of frame: every kind but the tables (C4, CC) and the reserved C8.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            if (at + 9 > bytes.size())
                return false;
            height = bigEndian(bytes, at + 5, 2);
            width = bigEndian(bytes, at + 7, 2);
            return true;
        }
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

bool tiffSize(const std::string& bytes, long long& width, long long& height) {
    const bool little = bytes[0] == 'I';
    const auto number = [&bytes, little](std::size_t at, int count) {
        return little ? littleEndian(bytes, at, count) : bigEndian(bytes, at, count);
    };
    const std::size_t directory = number(4, 4);
    if (directory + 2 > bytes.size())
        return false;
    const std::uint32_t entries = number(directory, 2);
    bool haveWidth = false;
    bool haveHeight = false;
    for (std::uint32_t entry = 0; entry < entries; ++entry) {
        const std::size_t at = directory + 2 + 12 * static_cast<std::size_t>(entry);
        if (at + 12 > bytes.size())
            return false;
        const std::uint32_t tag = number(at, 2);
        const std::uint32_t type = number(at + 2, 2);
        // A SHORT value sits in the first two bytes of the value field, a LONG in all four.
        const std::uint32_t value = type == 3 ? number(at + 8, 2) : number(at + 8, 4);
        // The decoder keeps the first of two entries of a tag and ignores the later one.
        if (tag == 256 && !haveWidth) {
            width = value;
            haveWidth = true;
        } else if (tag == 257 && !haveHeight) {
            height = value;
            haveHeight = true;
        }
    }
    return haveWidth && haveHeight;
}

// The next decimal number of a PBM/PGM/PPM header, after white space and comments, read as the
// imaging library's decoder reads it: a comment ends at a line feed or a carriage return, and the
// character after a number's digits is taken with it, whatever it is. Read otherwise, a header
// such as "P5 4#3\n1" states another size here than the decoder decodes.
bool pnmNumber(const std::string& bytes, std::size_t& at, long long& value) {
    while (at < bytes.size()) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r')
                ++at;
        } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
        } else {
            break;
        }
    }
    if (at >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[at])))
        return false;
    value = 0;
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
        // Any number beyond this is far too large anyway.
        if (value < (1LL << 40))
            value = value * 10 + (bytes[at] - '0');
        ++at;
    }
    ++at;
    return true;
}

bool webpSize(const std::string& bytes, long long& width, long long& height) {
    if (bytes.size() < 30)
        return false;
    if (bytes.compare(12, 4, "VP8 ") == 0) {
        width = littleEndian(bytes, 26, 2) & 0x3FFF;
        height = littleEndian(bytes, 28, 2) & 0x3FFF;
        return true;
    }
    if (bytes.compare(12, 4, "VP8L") == 0) {
        const std::uint32_t bits = littleEndian(bytes, 21, 4);
        width = (bits & 0x3FFF) + 1;
        height = ((bits >> 14) & 0x3FFF) + 1;
        return true;
    }
    if (bytes.compare(12, 4, "VP8X") == 0) {
        width = littleEndian(bytes, 24, 3) + 1LL;
        height = littleEndian(bytes, 27, 3) + 1LL;
        return true;
    }
    return false;
}

bool statedSize(const std::string& bytes, long long& width, long long& height) {
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) {
        if (bytes.size() < 24)
            return false;
        width = bigEndian(bytes, 16, 4);
        height = bigEndian(bytes, 20, 4);
        return true;
    }
    if (startsWith(bytes, "\xFF\xD8", 2))
        return jpegSize(bytes, width, height);
    if (startsWith(bytes, "BM", 2)) {
        if (bytes.size() < 26)
            return false;
        if (littleEndian(bytes, 14, 4) == 12) {
            width = littleEndian(bytes, 18, 2);
            height = littleEndian(bytes, 20, 2);
        } else {
            width = static_cast<std::int32_t>(littleEndian(bytes, 18, 4));
            height = static_cast<std::int32_t>(littleEndian(bytes, 22, 4));
        }
        // Rows stored top-down have a negative height.
        width = width < 0 ? -width : width;
        height = height < 0 ? -height : height;
        return true;
    }
    if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0*", 4))
        return bytes.size() >= 8 && tiffSize(bytes, width, height);
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6') {
        std::size_t at = 2;
        return pnmNumber(bytes, at, width) && pnmNumber(bytes, at, height);
    }
    if (startsWith(bytes, "\x59\xA6\x6A\x95", 4)) {
        if (bytes.size() < 12)
            return false;
        width = bigEndian(bytes, 4, 4);
        height = bigEndian(bytes, 8, 4);
        return true;
    }
    if (startsWith(bytes, "RIFF", 4) && bytes.size() >= 16 && bytes.compare(8, 4, "WEBP") == 0)
        return webpSize(bytes, width, height);
    return false;
}

} // namespace

bool PictureHeader::size(const std::string& bytes, long long& width, long long& height) {
    if (!statedSize(bytes, width, height))
        return false;
    // Headers state up to 2^32 - 1 (PBM/PGM/PPM any number): held to largestSide, so that the
    // product of the two cannot overflow.
    width = std::min(width, largestSide);
    height = std::min(height, largestSide);
    return true;
}
