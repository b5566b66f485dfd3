#pragma once

#include "imaging/Bands.h"
#include "imaging/Image.h"

#include <boost/serialization/assume_abstract.hpp>

#include <string>

// One operation of the imaging library applied in place to a frame, with its parameters and a
// display name. The display name is the filter's key in a filter slot and the label the user
// chooses it by. A channel of interest on the frame restricts every filter to that channel.
class Filter {
public:
    explicit Filter(const std::string& name) : name(name) {}
    virtual ~Filter() = default;
    Filter& operator=(const Filter&) = delete;

    // A new heap copy with the same name and parameters; the caller owns it.
    virtual Filter* clone() const = 0;
    // Filters the image in place and returns it; the parameters stay as they are.
    virtual Image& apply(Image& image) = 0;
    // A reach() of a filter whose result at a pixel can depend on any pixel of the frame.
    static constexpr int unbounded = -1;
    // How far (pixels) the result at a pixel depends on the pixels around it: the result within
    // a part of the frame is that of the whole frame when the filter runs on the part widened
    // by this much on every side. unbounded when no widening is enough.
    virtual int reach() const = 0;
    // For a filter of bounded reach: writes into target (source's size and type, or source
    // itself) what apply() makes of source without a channel of interest, reading source's
    // surroundings up to reach() pixels away as one call on the whole picture does. Keeps no
    // state and splits nothing, so that several bands of a frame may call it at once. A filter of
    // unbounded reach throws std::logic_error "Filter::applyToPart - Unbounded reach".
    virtual void applyToPart(const cv::Mat& source, cv::Mat& target) const;

    const std::string& getName() const { return name; }

    // Persistent form: "Name". Reading notes the filter in the archive's LoadedObjects.
    template <class Archive> void serialize(Archive& archive, unsigned version);

protected:
    Filter(const Filter&) = default;

    // The channels a filter that works on one channel at a time visits: the channel of interest
    // alone, or every channel in ascending order.
    struct Channels {
        unsigned first;
        unsigned last;
    };
    static Channels chosenChannels(const Image& image);

    // Runs operation(cv::Mat&) in place on the image's region: on all channels at once, or on
    // the channel of interest alone, taken out into work and put back.
    template <class Operation> static void inPlace(Image& image, Image& work, Operation operation) {
        const int channel = image.getCOI();
        if (channel == 0) {
            cv::Mat region = image.view();
            operation(region);
            return;
        }
        image.getChannel(static_cast<unsigned>(channel), work);
        // A header of its own, not a view into the work image: the work image may be larger
        // than the region, and neighbourhood operations would read its stale pixels around the
        // view as if they were the region's neighbours.
        const cv::Mat view = work.view();
        cv::Mat single(view.size(), view.type(), view.data, view.step);
        operation(single);
        image.setChannel(static_cast<unsigned>(channel), work);
    }

    // Runs operation(const cv::Mat& source, cv::Mat& target) on the matrix in horizontal bands
    // at once (Bands), each band writing its rows of target from the same rows of source, then
    // puts the bands' results back into the matrix. A band reads the rows around its own that
    // its neighbourhood needs straight from the matrix (the library reads a sub-matrix's
    // surroundings as the whole call does), and no band writes the matrix while another reads
    // it, so the pixels are those of one call on the whole matrix. One band runs in place.
    // result holds the bands' rows; it only grows, so a steady stream of frames allocates none.
    template <class Operation>
    static void inBands(cv::Mat& matrix, Image& result, Operation operation) {
        const int bands = Bands::count(matrix.size());
        if (bands == 1) {
            operation(matrix, matrix);
            return;
        }
        result.reserve(matrix.cols, matrix.rows, matrix.channels(), matrix.depth());
        const cv::Mat written = result.view();
        Bands::run(matrix.rows, bands, [&matrix, &written, &operation](cv::Range rows) {
            cv::Mat target = written.rowRange(rows);
            operation(matrix.rowRange(rows), target);
        });
        Bands::run(matrix.rows, bands, [&matrix, &written](cv::Range rows) {
            cv::Mat target = matrix.rowRange(rows);
            written.rowRange(rows).copyTo(target);
        });
    }

private:
    std::string name;
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Filter)
