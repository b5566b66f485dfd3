#include "process/filters/BandedChain.h"

#include "imaging/Bands.h"
#include "process/filters/DoNothing.h"
#include "process/filters/Filter.h"

#include <algorithm>

bool BandedChain::run(Filter* const* filters, int count, Image& image) {
    const cv::Mat& frame = image.get();
    const int bands = Bands::count(frame.size());
    if (bands <= 1 || image.getCOI() != 0 || image.getROI() != cv::Rect(cv::Point(), frame.size()))
        return false;
    // A frame whose pixels another matrix looks at keeps them where they are.
    if (!frame.u || frame.u->refcount != 1)
        return false;
    stepCount = 0;
    int reach = 0;
    for (int index = count - 1; index >= 0; --index) {
        const Filter* filter = filters[index];
        if (filter->reach() == Filter::unbounded)
            return false;
        if (dynamic_cast<const DoNothing*>(filter))
            continue;
        if (stepCount == maxSteps)
            return false;
        steps[stepCount++] = {filter, reach};
        reach += filter->reach();
    }
    // Past half a band the rows filtered twice, by a band and its neighbour, cost more than the
    // split saves.
    if (stepCount == 0 || 2 * reach > frame.rows / bands)
        return false;
    std::reverse(steps, steps + stepCount);

    if (result.get().size() != frame.size() || result.get().type() != frame.type())
        Image(frame.cols, frame.rows, frame.channels(), frame.depth()).swap(result);
    if (static_cast<int>(parts.size()) < bands)
        parts.resize(static_cast<std::size_t>(bands));
    const cv::Mat target = result.get();
    Bands::run(frame.rows, bands, [this, &frame, &target](cv::Range rows, int band) {
        runBand(rows, band, frame, target);
    });
    // The frame's time and region stay with the frame; its old pixels are the next result's.
    const auto time = image.getTime();
    image.swap(result);
    image.setTime(time);
    return true;
}

void BandedChain::runBand(cv::Range rows, int band, const cv::Mat& frame, const cv::Mat& target) {
    if (stepCount == 1) {
        cv::Mat own = target.rowRange(rows);
        steps[0].filter->applyToPart(frame.rowRange(rows), own);
        return;
    }
    // The band is worked on a few rows at a time, so that what the first filter writes is still
    // in the core's cache when the next filters read it; the rows around each piece that the
    // later filters read are filtered once more for it.
    const std::size_t rowBytes = frame.elemSize() * static_cast<std::size_t>(frame.cols);
    const int pieceRows = std::max(
        2 * steps[0].margin + 1, static_cast<int>(pieceBytes / std::max<std::size_t>(1, rowBytes)));
    cv::Mat& buffer = parts[static_cast<std::size_t>(band)];
    const std::size_t bytes =
        rowBytes * static_cast<std::size_t>(std::min(rows.size(), pieceRows) + 2 * steps[0].margin);
    if (buffer.empty() || buffer.total() * buffer.elemSize() < bytes)
        buffer.create(1, static_cast<int>(bytes), CV_8U);
    for (int start = rows.start; start < rows.end; start += pieceRows)
        runPiece(cv::Range(start, std::min(rows.end, start + pieceRows)), buffer, frame, target);
}

void BandedChain::runPiece(cv::Range rows, const cv::Mat& buffer, const cv::Mat& frame,
                           const cv::Mat& target) const {
    // The buffer holds the rows the second filter reads: the piece widened by the first
    // filter's margin, within the frame. A header of exactly those rows, so that the library
    // sees the frame's edges where the buffer ends at them.
    const auto widened = [&rows, &frame](int margin) {
        return cv::Range(std::max(0, rows.start - margin), std::min(frame.rows, rows.end + margin));
    };
    const cv::Range first = widened(steps[0].margin);
    cv::Mat part(first.size(), frame.cols, frame.type(), buffer.data);
    steps[0].filter->applyToPart(frame.rowRange(first), part);
    cv::Mat own = target.rowRange(rows);
    for (int index = 1; index < stepCount; ++index) {
        const cv::Range wanted = widened(steps[index].margin);
        const cv::Mat source = part.rowRange(wanted.start - first.start, wanted.end - first.start);
        if (index + 1 < stepCount) {
            cv::Mat inPlace = source;
            steps[index].filter->applyToPart(source, inPlace);
        } else {
            steps[index].filter->applyToPart(source, own);
        }
    }
}
