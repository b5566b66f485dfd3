#pragma once

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <type_traits>

// Horizontal bands of a picture's rows, worked on at once by the imaging library's threads
// (cv::parallel_for_, one band per thread of cv::getNumThreads()). A picture below
// minimumPixels, or any picture while the library has one thread, is one band, worked on
// directly on the calling thread: there waking the workers costs more than the split saves.
// Nothing is allocated here.
class Bands {
public:
    // The smallest picture split: 1280 x 720 and smaller gain too little over the workers'
    // wake-up to pay for their processor time.
    static constexpr long long minimumPixels = 1920LL * 1080;

    // 1, or the library's thread count, at most one band per row.
    static int count(cv::Size size);
    // The rows of band index (0 to bands - 1) of bands over rows rows: consecutive, together
    // every row once, their heights differing by one at most.
    static cv::Range rowsOf(int index, int bands, int rows);

    // Calls work(cv::Range rows), or work(cv::Range rows, int index) with the band's index,
    // once for each of bands bands over rows rows, at once on the library's threads, and returns
    // when every band is done. One band is worked on directly. The library runs its own calls
    // inside a band on that band's thread.
    template <class Work> static void run(int rows, int bands, const Work& work) {
        if (bands <= 1) {
            call(work, cv::Range(0, rows), 0);
            return;
        }
        const Body<Work> body(work, bands, rows);
        cv::parallel_for_(cv::Range(0, bands), body, bands);
    }

private:
    template <class Work> static void call(const Work& work, cv::Range rows, int index) {
        if constexpr (std::is_invocable_v<const Work&, cv::Range, int>)
            work(rows, index);
        else
            work(rows);
    }

    template <class Work> class Body : public cv::ParallelLoopBody {
    public:
        Body(const Work& work, int bands, int rows) : work(work), bands(bands), rows(rows) {}
        void operator()(const cv::Range& range) const override {
            for (int index = range.start; index < range.end; ++index)
                call(work, rowsOf(index, bands, rows), index);
        }

    private:
        const Work& work;
        int bands;
        int rows;
    };
};
