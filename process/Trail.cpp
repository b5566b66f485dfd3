/*
 * Keeps the entries in a ring: oldest is the slot of the first one and count says how many slots
 * from there are in use. Lines are drawn by walking the ring in age order.
 */
#include "process/Trail.h"

#include <opencv2/imgproc.hpp>

#include <stdexcept>

Trail::Trail(unsigned length) {
    setLength(length);
}

void Trail::setLength(unsigned length) {
    if (length > maxLength)
        throw std::invalid_argument("Trail - Length out of range");
    entries.assign(length, Entry());
    clear();
}

void Trail::add(const Point2D& position) {
    push(Entry{cv::Point2d(position.getX(), position.getY()), false});
}

void Trail::addBreak() {
    // One break is as good as many, and keeps the positions around it in the trail.
    if (count > 0 && at(count - 1).isBreak)
        return;
    push(Entry());
}

void Trail::clear() {
    oldest = 0;
    count = 0;
}

void Trail::push(const Entry& entry) {
    const unsigned length = getLength();
    if (length == 0)
        return;
    if (count < length) {
        // Still filling: the first free slot lies count places after the oldest, so none is
        // overwritten.
        entries[(oldest + count) % length] = entry;
        ++count;
    } else {
        // Full: with length 3 and oldest 2, the entry replaces slot 2 and oldest wraps to 0,
        // making slot 2 the newest.
        entries[oldest] = entry;
        oldest = (oldest + 1) % length;
    }
}

const Trail::Entry& Trail::at(unsigned index) const {
    // Needs a length above 0, which callers ensure by checking count first.
    return entries[(oldest + index) % getLength()];
}

void Trail::draw(Image& image, const cv::Scalar& colour) const {
    if (count < 2)
        return;
    cv::Mat target = image.view();
    for (unsigned k = 1; k < count; ++k) {
        const Entry& from = at(k - 1);
        const Entry& to = at(k);
        if (from.isBreak || to.isBreak)
            continue;
        const cv::Point start(cvRound(from.position.x), cvRound(from.position.y));
        const cv::Point end(cvRound(to.position.x), cvRound(to.position.y));
        cv::line(target, start, end, colour, 2, cv::LINE_8, 0);
    }
}
