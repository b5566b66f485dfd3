// Writes the bundled sample: a video of a pendulum whose textured bob swings across a textured
// background, a text file with the bob's true centre in every frame, and a project for it that
// records every frame in which the bob has moved (25 Hz, the video's rate), so that the plot of
// the recorded point is the smooth swing, and prepares no frame ("No Filter" in all three slots:
// the set-up that follows texture most accurately in the accuracy benchmark).
//
//   make_sample VIDEO.avi TRUTH.txt PROJECT.xml
//
// The pendulum is held still at its start angle for the first seconds, so that there is time to
// click the bob before it moves, then released; its swing dies away slowly (a damped
// oscillation). Everything is drawn from a fixed seed, so every build writes the same video.

#include "app/Project.h"
#include "process/filters/Preparation.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr double framesPerSecond = 25.0;
constexpr int heldFrames = 100;     // 4 s held at the start angle
constexpr int swingingFrames = 150; // 6 s of swinging
constexpr double pi = 3.14159265358979323846;

// The pendulum: pivot, length and the bob's radius in pixels; start angle in radians (from the
// vertical, positive to the right); period of the swing in seconds and the time in which the
// amplitude falls to 1/e.
const cv::Point2d pivot(320.0, 40.0);
constexpr double length = 330.0;
constexpr int bobRadius = 26;
constexpr double startAngle = 0.42;
constexpr double period = 2.4;
constexpr double decayTime = 5.0;

// Angle of a damped pendulum released at rest from startAngle, t seconds after the release.
double angleAt(double t) {
    const double omega = 2.0 * pi / period;
    const double gamma = 1.0 / decayTime;
    return startAngle * std::exp(-gamma * t) *
           (std::cos(omega * t) + gamma / omega * std::sin(omega * t));
}

cv::Point2d bobCentre(double angle) {
    return pivot + length * cv::Point2d(std::sin(angle), std::cos(angle));
}

// Seeded noise smoothed to blobs of about the given size (in pixels), one channel, stretched to
// the full 8-bit range and then by contrast, with values beyond the range clipped.
cv::Mat blobs(cv::Size size, double blobSize, double contrast, cv::RNG& rng) {
    cv::Mat noise(size, CV_32FC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::GaussianBlur(noise, noise, cv::Size(), blobSize);
    cv::normalize(noise, noise, -0.5, 0.5, cv::NORM_MINMAX);
    cv::Mat picture;
    noise.convertTo(picture, CV_8UC1, 255.0 * contrast, 127.5);
    return picture;
}

// A calm, fine, grey-green background: low contrast, so that the bob stands out, but with
// texture enough that a point on it would be followed too.
cv::Mat makeBackground(cv::RNG& rng) {
    const cv::Mat texture = blobs(cv::Size(width, height), 3.0, 0.8, rng);
    cv::Mat background;
    cv::merge(std::vector<cv::Mat>{texture * 0.30 + 95, texture * 0.30 + 110, texture * 0.30 + 100},
              background);
    cv::circle(background, pivot, 6, cv::Scalar(40, 40, 40), cv::FILLED, cv::LINE_AA);
    return background;
}

// The bob, centred in a square of side 2 * bobRadius + 1: a coarse texture of high contrast in
// warm colours inside a dark red ring, and its coverage (1 inside, soft at the edge) as a float
// mask of three channels.
void makeBob(cv::RNG& rng, cv::Mat& bob, cv::Mat& coverage) {
    const int side = 2 * bobRadius + 1;
    const cv::Point centre(bobRadius, bobRadius);
    const cv::Mat texture = blobs(cv::Size(side, side), 2.5, 2.5, rng);
    cv::merge(std::vector<cv::Mat>{texture * 0.45, texture * 0.85, texture}, bob);
    cv::circle(bob, centre, bobRadius - 2, cv::Scalar(20, 20, 150), 3, cv::LINE_AA);
    cv::Mat mask(side, side, CV_8UC1, cv::Scalar(0));
    cv::circle(mask, centre, bobRadius, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    mask.convertTo(coverage, CV_32F, 1.0 / 255.0);
    cv::cvtColor(coverage, coverage, cv::COLOR_GRAY2BGR);
}

// Draws the string and the bob with its centre at the sub-pixel position centre: the bob and
// its coverage are moved there with bilinear interpolation and blended over the frame, in the
// square around the bob only.
void drawPendulum(cv::Mat& frame, const cv::Mat& bob, const cv::Mat& coverage, cv::Point2d centre) {
    const cv::Point2d towardsBob = (centre - pivot) * (1.0 / cv::norm(centre - pivot));
    constexpr int shift = 4; // sub-pixel bits of the line end points
    const auto fixed = [](cv::Point2d p) {
        return cv::Point(cvRound(p.x * (1 << shift)), cvRound(p.y * (1 << shift)));
    };
    cv::line(frame, fixed(pivot), fixed(centre - towardsBob * bobRadius), cv::Scalar(30, 30, 30), 2,
             cv::LINE_AA, shift);

    const int margin = bobRadius + 2;
    const cv::Rect area = cv::Rect(cvFloor(centre.x) - margin, cvFloor(centre.y) - margin,
                                   2 * margin + 1, 2 * margin + 1) &
                          cv::Rect(0, 0, frame.cols, frame.rows);
    const cv::Matx23d move(1, 0, centre.x - bobRadius - area.x, 0, 1,
                           centre.y - bobRadius - area.y);
    cv::Mat movedBob;
    cv::Mat movedCoverage;
    cv::warpAffine(bob, movedBob, move, area.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpAffine(coverage, movedCoverage, move, area.size(), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT);
    cv::Mat part = frame(area);
    cv::Mat blended;
    part.convertTo(blended, CV_32FC3);
    cv::Mat bobPixels;
    movedBob.convertTo(bobPixels, CV_32FC3);
    blended += movedCoverage.mul(bobPixels - blended);
    blended.convertTo(part, CV_8UC3);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "Usage: make_sample VIDEO.avi TRUTH.txt PROJECT.xml\n";
        return 2;
    }
    const std::string videoName = argv[1];
    const std::string truthName = argv[2];
    const std::string projectName = argv[3];

    cv::RNG rng(20050816);
    const cv::Mat background = makeBackground(rng);
    cv::Mat bob;
    cv::Mat coverage;
    makeBob(rng, bob, coverage);

    // The library's own MJPG writer: no codec library is needed and the file is the same on
    // every machine.
    cv::VideoWriter video(videoName, cv::CAP_OPENCV_MJPEG,
                          cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), framesPerSecond,
                          cv::Size(width, height), true);
    // A lower quality than the writer's default keeps the noisy textures' file small.
    video.set(cv::VIDEOWRITER_PROP_QUALITY, 75);
    if (!video.isOpened()) {
        std::cerr << "make_sample: cannot write " << videoName << "\n";
        return 1;
    }
    std::ofstream truth(truthName);
    truth << "# True centre of the pendulum's bob in " << videoName.substr(videoName.rfind('/') + 1)
          << ": frame number (1 = first frame), x [px], y [px];\n"
          << "# pixel centres at whole numbers, origin at the top left pixel, y downwards. "
          << framesPerSecond << " frames per second; the bob is held still for the first "
          << heldFrames << " frames.\n";

    cv::Mat frame;
    for (int index = 0; index < heldFrames + swingingFrames; ++index) {
        const double sinceRelease = std::max(0, index - heldFrames + 1) / framesPerSecond;
        const cv::Point2d centre = bobCentre(angleAt(sinceRelease));
        background.copyTo(frame);
        drawPendulum(frame, bob, coverage, centre);
        video.write(frame);
        char line[64];
        std::snprintf(line, sizeof line, "%d %.3f %.3f\n", index + 1, centre.x, centre.y);
        truth << line;
    }
    video.release();
    truth.close();
    if (!truth) {
        std::cerr << "make_sample: cannot write " << truthName << "\n";
        return 1;
    }

    Project project;
    project.getOutput().getRecording().setRecordingFrequency(framesPerSecond);
    auto& preparation = dynamic_cast<Preparation&>(*project.getTracking().getNext());
    for (int slot = 0; slot < 3; ++slot)
        preparation.selectFilter(slot, "No Filter");
    project.save(projectName);
    return 0;
}
