#pragma once

#include "bench/BenchReport.h"

#include <opencv2/core.hpp>

#include <string>

// The analysis of whole video files as the program runs it "As Fast As Possible": every frame
// decoded (VideoFileCapture, decoding ahead on its own thread), then through the frame path
// (BenchHost: the deep copy, the chain with the default settings following a point and
// recording at 25 Hz; the view's preparation at most 30 times a second, as the program draws),
// back to back. Beside it, in turns in the same
// run, the same file decoded alone. The bundled sample, and videos of the moving texture written
// at the given sizes in MJPG and H.264.
class PlaybackBench {
public:
    // view: the size of the view the frames are prepared for; directory: where the generated
    // videos are written.
    PlaybackBench(cv::Size view, std::string directory);

    // Measures the sample (when the file exists; its bob is followed from where the truth file
    // beside it puts it in the first frame) and the generated videos (their centre followed);
    // repetitions of decoding alone and of the analysis alternate, and each figure is their
    // median.
    void measure(BenchReport& report, const std::string& sample, int repetitions) const;

private:
    // start: the point followed from the first frame; negative coordinates for the centre.
    BenchReport::Playback measureFile(const std::string& name, const std::string& file,
                                      cv::Point2d start, int repetitions) const;
    double decodeAlone(const std::string& file, long& frames) const;
    double analyse(const std::string& file, cv::Point2d followed, long& frames,
                   long& records) const;
    std::string writeVideo(cv::Size size, bool h264) const;

    cv::Size view;
    std::string directory;
};
