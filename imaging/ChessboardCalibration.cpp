#include "imaging/ChessboardCalibration.h"

#include "imaging/PictureHeader.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

ChessboardCalibration::ChessboardCalibration(cv::Size innerCorners, double squareSize, int maxViews)
    : pattern(innerCorners), square(squareSize), viewLimit(maxViews) {
    if (innerCorners.width < 2 || innerCorners.height < 2 || innerCorners.width > maxCorners ||
        innerCorners.height > maxCorners)
        throw std::invalid_argument("ChessboardCalibration - Board size out of range");
    if (!(std::isfinite(squareSize) && squareSize > 0.0))
        throw std::invalid_argument("ChessboardCalibration - Square size out of range");
    if (maxViews < 3 || maxViews > maxViewLimit)
        throw std::invalid_argument("ChessboardCalibration - View count out of range");
}

double ChessboardCalibration::spacing(const std::vector<cv::Point2f>& corners) const {
    const auto at = [&](int row, int column) {
        return corners[static_cast<std::size_t>(row * pattern.width + column)];
    };
    double smallest = DBL_MAX;
    for (int row = 0; row < pattern.height; ++row)
        for (int column = 0; column < pattern.width; ++column) {
            if (column + 1 < pattern.width)
                smallest = std::min(smallest, cv::norm(at(row, column + 1) - at(row, column)));
            if (row + 1 < pattern.height)
                smallest = std::min(smallest, cv::norm(at(row + 1, column) - at(row, column)));
        }
    return smallest;
}

void ChessboardCalibration::examine(const cv::Mat& picture, Views& views) const {
    ++views.examined;
    if (views.size.empty())
        views.size = picture.size();
    if (picture.size() != views.size) {
        ++views.counts.otherSize;
        return;
    }
    cv::Mat grey;
    if (picture.channels() == 1)
        grey = picture;
    else
        cv::cvtColor(picture, grey,
                     picture.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    std::vector<cv::Point2f> corners;
    // The classic detector and the saddle refinement: on the benchmark's rendered views about a
    // hundred times faster than the sector based detector (findChessboardCornersSB with
    // CALIB_CB_ACCURACY), and its corners several times nearer the true ones.
    if (!cv::findChessboardCorners(grey, pattern, corners,
                                   cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE |
                                       cv::CALIB_CB_FAST_CHECK)) {
        ++views.counts.notFound;
        return;
    }
    // The refinement averages the gradients of the window around each corner: the wider the
    // window, the less a pixel's noise or an edge's aliasing moves the corner, but a window that
    // reaches a neighbouring corner is pulled towards it. So the window's half side is a fixed
    // part of the board's smallest spacing in this view: the neighbours stay out of it however
    // near or far, tilted or distorted the board is.
    const int half =
        std::clamp(static_cast<int>(windowPart * spacing(corners)), minHalfWindow, maxHalfWindow);
    cv::cornerSubPix(grey, corners, cv::Size(half, half), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 50, 1e-4));
    const cv::Scalar sharpness = cv::estimateChessboardSharpness(grey, pattern, corners);
    if (!(sharpness[0] <= maxEdgeWidth)) {
        ++views.counts.blurred;
        return;
    }
    // The first view found is always among those used (the spread starts at it).
    if (views.corners.empty())
        views.first = grey.clone();
    views.corners.push_back(std::move(corners));
}

ChessboardCalibration::Result ChessboardCalibration::calibrate(Views& views,
                                                               const std::string& source) const {
    const int found = static_cast<int>(views.corners.size());
    if (found == 0)
        throw std::runtime_error("ChessboardCalibration - No board found in " + source);
    if (found < 3)
        throw std::runtime_error("ChessboardCalibration - Too few views of the board in " + source +
                                 ": " + std::to_string(found) + " found, at least 3 needed");
    // At most viewLimit views, evenly spread over those found, so that a long video's many
    // near-copies of one pose do not outweigh the others.
    std::vector<std::vector<cv::Point2f>> imagePoints;
    const int used = std::min(found, viewLimit);
    for (int i = 0; i < used; ++i)
        imagePoints.push_back(views.corners[static_cast<std::size_t>(i) * found / used]);
    std::vector<cv::Point3f> board;
    for (int row = 0; row < pattern.height; ++row)
        for (int column = 0; column < pattern.width; ++column)
            board.emplace_back(static_cast<float>(column * square),
                               static_cast<float>(row * square), 0.0f);
    const std::vector<std::vector<cv::Point3f>> objectPoints(imagePoints.size(), board);
    cv::Mat matrix;
    cv::Mat distortion;
    std::vector<cv::Mat> rotations;
    std::vector<cv::Mat> translations;
    double rms = 0.0;
    try {
        rms = cv::calibrateCamera(
            objectPoints, imagePoints, views.size, matrix, distortion, rotations, translations, 0,
            cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, DBL_EPSILON));
    } catch (const std::exception&) {
        // The imaging library's errors come as std::runtime_error (imaging/ErrorHandler).
        throw std::runtime_error("ChessboardCalibration - The calibration failed on " + source);
    }
    if (!std::isfinite(rms) || matrix.rows != 3 || distortion.total() < 5)
        throw std::runtime_error("ChessboardCalibration - The calibration failed on " + source);
    Result result = views.counts;
    matrix.convertTo(matrix, CV_64F);
    distortion.convertTo(distortion, CV_64F);
    result.cameraMatrix = cv::Matx33d(matrix.ptr<double>());
    for (int i = 0; i < 5; ++i)
        result.distortion[i] = distortion.at<double>(i);
    result.imageSize = views.size;
    result.rms = rms;
    result.used = used;
    cv::undistort(views.first, result.corrected, matrix, distortion);
    return result;
}

ChessboardCalibration::Result ChessboardCalibration::fromVideo(const std::string& path,
                                                               const Progress& progress) const {
    const std::string source = "\"" + path + "\"";
    std::error_code error;
    cv::VideoCapture video;
    // Only the FFmpeg back end reads the file: the others would take a name with "%d" for a
    // picture sequence or try the cameras and their USB devices; an absolute path always starts
    // with "/", so no part of the name is read as a protocol.
    if (std::filesystem::is_regular_file(path, error))
        video.open(std::filesystem::absolute(path, error).string(), cv::CAP_FFMPEG);
    if (!video.isOpened())
        throw std::runtime_error("ChessboardCalibration - Cannot open the video " + source);
    // The size the video states is checked before a frame is decoded.
    const double width = video.get(cv::CAP_PROP_FRAME_WIDTH);
    const double height = video.get(cv::CAP_PROP_FRAME_HEIGHT);
    if (!(width >= 1 && height >= 1 && width * height <= static_cast<double>(maxPixels)))
        throw std::runtime_error("ChessboardCalibration - The video's frames are too large: " +
                                 std::to_string(static_cast<long long>(width)) + " x " +
                                 std::to_string(static_cast<long long>(height)));
    // Three candidates a view asked for, evenly spread over the frames the video states; the
    // frames between are only grabbed, not decoded into pictures.
    const double stated = video.get(cv::CAP_PROP_FRAME_COUNT);
    const long long count = std::isfinite(stated) && stated >= 1
                                ? std::min(static_cast<long long>(stated), maxFramesRead)
                                : maxFramesRead;
    const int candidates = 3 * viewLimit;
    const long long step = std::max(1LL, count / candidates);
    Views views;
    cv::Mat frame;
    for (long long index = 0; index < maxFramesRead && views.examined < candidates; ++index) {
        if (!video.grab())
            break;
        if (index % step != 0)
            continue;
        if (!video.retrieve(frame) || frame.empty())
            continue;
        if (static_cast<long long>(frame.cols) * frame.rows > maxPixels) {
            ++views.counts.otherSize;
            continue;
        }
        examine(frame, views);
        if (progress)
            progress(views.examined);
    }
    return calibrate(views, source);
}

ChessboardCalibration::Result
ChessboardCalibration::fromPictures(const std::vector<std::string>& paths,
                                    const Progress& progress) const {
    if (paths.empty())
        throw std::invalid_argument("ChessboardCalibration - No pictures given");
    if (paths.size() > static_cast<std::size_t>(maxPictures))
        throw std::invalid_argument(
            "ChessboardCalibration - Too many pictures: " + std::to_string(paths.size()) +
            ", at most " + std::to_string(maxPictures));
    const std::string source = "the " + std::to_string(paths.size()) + " pictures";
    Views views;
    int looked = 0;
    for (const std::string& path : paths) {
        // The header states the size before anything is decoded.
        std::error_code error;
        std::string head(65536, '\0');
        long long width = 0;
        long long height = 0;
        bool readable = false;
        if (std::filesystem::is_regular_file(path, error)) {
            std::ifstream file(path, std::ios::binary);
            file.read(head.data(), static_cast<std::streamsize>(head.size()));
            head.resize(static_cast<std::size_t>(file.gcount()));
            readable = PictureHeader::size(head, width, height) && width >= 1 && height >= 1 &&
                       width * height <= maxPixels;
        }
        const cv::Mat picture = readable ? cv::imread(path, cv::IMREAD_GRAYSCALE) : cv::Mat();
        if (picture.empty())
            ++views.counts.otherSize;
        else
            examine(picture, views);
        if (progress)
            progress(++looked);
    }
    return calibrate(views, source);
}
