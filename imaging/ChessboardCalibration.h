#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/matx.hpp>
#include <opencv2/core/types.hpp>

#include <functional>
#include <string>
#include <vector>

// Calibrates a lens from views of a printed chessboard: a video or a list of pictures. Finds the
// board's inner corners in each view (the imaging library's findChessboardCorners, refined
// with cornerSubPix to a few hundredths of a pixel in a window of half side windowPart of the
// view's smallest corner spacing, minHalfWindow to maxHalfWindow pixels), skips views where the
// board is not found or is too blurred (its edges, measured by estimateChessboardSharpness, rise
// over more than maxEdgeWidth pixels), uses at most maxViews of the rest, evenly spread, and fits
// the camera matrix and five distortion coefficients (k1, k2, p1, p2, k3) with calibrateCamera.
class ChessboardCalibration {
public:
    struct Result {
        cv::Matx33d cameraMatrix;
        cv::Vec<double, 5> distortion; // k1, k2, p1, p2, k3
        cv::Size imageSize;
        double rms = 0.0; // the reprojection error over all corners used, pixels
        int used = 0;
        int notFound = 0;  // views without the board
        int blurred = 0;   // views whose board was too blurred
        int otherSize = 0; // views of another size than the first, or unreadable pictures
        int skipped() const { return notFound + blurred + otherSize; }
        // The first view used, grey, as an ideal lens would have seen it through the same
        // camera matrix (the library's undistort): what the correction does, to be shown.
        cv::Mat corrected;
    };

    // Called after each frame or picture looked at with the number looked at so far, on the
    // calling thread (a window keeps itself responsive from it); not called during the fit itself.
    using Progress = std::function<void(int examined)>;

    static constexpr int maxCorners = 100;   // inner corners a row or a column
    static constexpr int maxViewLimit = 200; // the most views maxViews may ask for
    static constexpr int maxPictures = 2000;
    static constexpr long long maxFramesRead = 100000; // frames read from a video
    static constexpr long long maxPixels = 1LL << 24;  // of a view
    static constexpr double maxEdgeWidth = 5.0;
    static constexpr double windowPart = 0.45;
    static constexpr int minHalfWindow = 2;
    static constexpr int maxHalfWindow = 30;

    // innerCorners: the board's inner corners along a row (width) and a column (height), 2 to
    // maxCorners each; squareSize in the unit the model's positions are wanted in (above 0);
    // maxViews 3 to maxViewLimit. std::invalid_argument "ChessboardCalibration - Board size out
    // of range", "... Square size out of range" or "... View count out of range" otherwise.
    ChessboardCalibration(cv::Size innerCorners, double squareSize, int maxViews = 40);

    // std::runtime_error, nothing returned: "ChessboardCalibration - Cannot open the video
    // \"<path>\"", "... The video's frames are too large: <w> x <h>", "... No board found in
    // \"<path>\"" (no view holds a board of the size given), "... Too few views of the board in
    // \"<path>\": <n> found, at least 3 needed" or "... The calibration failed on \"<path>\"".
    Result fromVideo(const std::string& path, const Progress& progress = nullptr) const;
    // The same for pictures (each read only when its header states at most maxPixels); the
    // source in the texts is "the <n> pictures". std::invalid_argument "ChessboardCalibration -
    // No pictures given" or "... Too many pictures: <n>, at most <maxPictures>".
    Result fromPictures(const std::vector<std::string>& paths,
                        const Progress& progress = nullptr) const;

private:
    struct Views {
        std::vector<std::vector<cv::Point2f>> corners;
        cv::Mat first; // the grey picture of corners[0]
        cv::Size size;
        int examined = 0;
        Result counts;
    };
    void examine(const cv::Mat& picture, Views& views) const;
    // The shortest distance between neighbouring corners along a row or a column, pixels.
    double spacing(const std::vector<cv::Point2f>& corners) const;
    Result calibrate(Views& views, const std::string& source) const;

    cv::Size pattern;
    double square;
    int viewLimit;
};
