#pragma once

#include "geometry/Point2D.h"
#include "imaging/Image.h"

#include <opencv2/core/types.hpp>

#include <vector>

// The last positions of a followed point, oldest first, drawn as a polyline that breaks where
// the point was lost. It holds at most its length of entries (a position or a break); adding to
// a full trail drops the oldest. Only setLength allocates, so adding and drawing in every frame
// allocate nothing.
class Trail {
public:
    static constexpr unsigned defaultLength = 50;
    static constexpr unsigned maxLength = 10000;

    explicit Trail(unsigned length = defaultLength);

    // The number of entries kept; 0 keeps none (the trail is off). Clears the trail. Throws
    // std::invalid_argument "Trail - Length out of range" above maxLength.
    void setLength(unsigned length);
    unsigned getLength() const { return static_cast<unsigned>(entries.size()); }

    void add(const Point2D& position);
    // The point was lost: no line joins the positions before and after.
    void addBreak();
    void clear();
    // Entries held, positions and breaks; at most the length.
    unsigned size() const { return count; }

    // Lines between neighbouring positions, in the image's region of interest, 2 pixels thick.
    void draw(Image& image, const cv::Scalar& colour) const;

private:
    struct Entry {
        cv::Point2d position;
        bool isBreak = true;
    };

    void push(const Entry& entry);
    // The entry that is the index-th oldest.
    const Entry& at(unsigned index) const;

    std::vector<Entry> entries;
    unsigned oldest = 0;
    unsigned count = 0;
};
