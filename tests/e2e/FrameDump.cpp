// Writes one frame of a video as a picture, decoded by reading the video from its start frame
// by frame, without seeking: the frame the end-to-end tests compare the program's view with.
//
//   odrel_frame_dump VIDEO INDEX OUT.ppm    (INDEX from 0)

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "Usage: odrel_frame_dump VIDEO INDEX OUT.ppm\n";
        return 2;
    }
    cv::VideoCapture video(argv[1], cv::CAP_FFMPEG);
    const long index = std::strtol(argv[2], nullptr, 10);
    cv::Mat frame;
    for (long n = 0; n <= index; ++n)
        if (!video.read(frame)) {
            std::cerr << "odrel_frame_dump: no frame " << n << " in " << argv[1] << "\n";
            return 1;
        }
    return cv::imwrite(argv[3], frame) ? 0 : 1;
}
