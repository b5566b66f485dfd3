// Writes a video of a smooth random texture that moves by a constant sub-pixel step per frame,
// and the true offset of its content in every frame, for the tests of odrel-track.
//
//   odrel_track_video OUT.avi TRUTH.txt WIDTH HEIGHT FRAMES FPS DX DY SEED [X,Y,W,H,FROM,COUNT]
//
// TRUTH.txt: one line "frame dx dy" per frame (frame from 0): the content of frame 0 at (x, y)
// lies at (x + dx, y + dy) in that frame. With the last argument, the W x H rectangle at (X, Y)
// of the frames FROM to FROM + COUNT - 1 is covered by a flat middle grey, while the texture
// goes on moving under it.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    int cover[6] = {0, 0, 0, 0, 0, 0};
    if ((argc != 10 && argc != 11) ||
        (argc == 11 && std::sscanf(argv[10], "%d,%d,%d,%d,%d,%d", &cover[0], &cover[1], &cover[2],
                                   &cover[3], &cover[4], &cover[5]) != 6)) {
        std::cerr << "Usage: odrel_track_video OUT.avi TRUTH.txt WIDTH HEIGHT FRAMES FPS DX DY "
                     "SEED [X,Y,W,H,FROM,COUNT]\n";
        return 2;
    }
    const cv::Rect covered(cover[0], cover[1], cover[2], cover[3]);
    const cv::Size size(std::atoi(argv[3]), std::atoi(argv[4]));
    const int frames = std::atoi(argv[5]);
    const double rate = std::atof(argv[6]);
    const cv::Point2d step(std::atof(argv[7]), std::atof(argv[8]));
    // Room around the frame for the whole motion, so that no border comes into view.
    const int margin = 8 + static_cast<int>(frames * (std::abs(step.x) + std::abs(step.y)));
    cv::RNG rng(static_cast<std::uint64_t>(std::atoll(argv[9])));
    cv::Mat noise(size.height + 2 * margin, size.width + 2 * margin, CV_32FC3);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::GaussianBlur(noise, noise, cv::Size(), 2.5);
    cv::normalize(noise, noise, 0.0, 255.0, cv::NORM_MINMAX);
    cv::Mat source;
    noise.convertTo(source, CV_8UC3);

    cv::VideoWriter writer(argv[1], cv::CAP_OPENCV_MJPEG,
                           cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), rate, size, true);
    std::ofstream truth(argv[2]);
    if (!writer.isOpened() || !truth) {
        std::cerr << "odrel_track_video: cannot write " << argv[1] << " or " << argv[2] << "\n";
        return 1;
    }
    writer.set(cv::VIDEOWRITER_PROP_QUALITY, 100);
    truth.precision(17);
    for (int t = 0; t < frames; ++t) {
        const cv::Point2d offset = step * t;
        const cv::Matx23d shift(1, 0, offset.x - margin, 0, 1, offset.y - margin);
        cv::Mat frame;
        cv::warpAffine(source, frame, shift, size, cv::INTER_LANCZOS4, cv::BORDER_REFLECT_101);
        if (t >= cover[4] && t < cover[4] + cover[5])
            frame(covered & cv::Rect(cv::Point(), size)).setTo(cv::Scalar::all(128));
        writer.write(frame);
        truth << t << " " << offset.x << " " << offset.y << "\n";
    }
    return truth ? 0 : 1;
}
