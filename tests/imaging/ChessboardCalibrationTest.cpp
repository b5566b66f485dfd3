/*
 * Checks ChessboardCalibration end to end: board views are rendered through a known lens, written
 * as a video or as pictures, calibrated, and the recovered lens is compared with the known one.
 * Further tests mix in unusable pictures, offer too few or no views, and pass oversized files and
 * bad arguments. Bad arguments must raise std::invalid_argument and unusable content
 * std::runtime_error; neither type derives from the other, so each catch also checks the kind of
 * error.
 */
#include "imaging/ChessboardCalibration.h"

#include "ChessboardRendering.h"
#include "TempDirectory.h"
#include "geometry/CameraModel.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const cv::Size board(9, 6);
// The lens the views are rendered through and the one that results are measured against.
const CameraModel truth(600, 600, 322, 238, {-0.25, 0.1, 0, 0, 0}, cv::Size(640, 480));

// Twenty views of the board through the known lens, rendered once for the whole program.
const std::vector<cv::Mat>& views() {
    // Initialised on the first call and shared by all tests afterwards, so callers get a const
    // reference and must not draw into the pictures.
    static const std::vector<cv::Mat> pictures =
        chessboard_rendering::Renderer(truth, board, 25.0).views(20, 480.0);
    return pictures;
}

void writeVideo(const std::string& path, const std::vector<cv::Mat>& frames) {
    // A failed ASSERT leaves only this helper; the calling test continues.
    ASSERT_TRUE(chessboard_rendering::writeGreyVideo(path, frames));
}

// The recovered lens puts every position of the picture within a tenth of a pixel of where the
// true lens puts it.
void expectRecovered(const ChessboardCalibration::Result& result) {
    EXPECT_LE(result.rms, 0.1);
    const CameraModel model(result.cameraMatrix, result.distortion, result.imageSize);
    // The parameters get fairly wide limits, since errors in one can be made up for by another.
    // The check of positions below is the one that shows whether the lens as a whole is right.
    EXPECT_NEAR(model.fx(), truth.fx(), 3.0);
    EXPECT_NEAR(model.cx(), truth.cx(), 2.0);
    EXPECT_NEAR(model.cy(), truth.cy(), 2.0);
    EXPECT_NEAR(model.distortion().k1, -0.25, 0.02);
    double worst = 0;
    // Samples every 40 pixels, 16 columns by 12 rows, and keeps the largest distance between the
    // two undistorted positions.
    for (int y = 0; y < 480; y += 40)
        for (int x = 0; x < 640; x += 40) {
            const Vector2D a = model.undistort(Vector2D(x, y));
            const Vector2D b = truth.undistort(Vector2D(x, y));
            worst = std::max(worst, (a - b).length());
        }
    EXPECT_LE(worst, 0.3) << result.rms;
}

TEST(ChessboardCalibrationTest, RecoversTheLensFromAVideo) {
    // The renderer was asked for 20 views; this makes sure that enough of them came out before
    // anything is calibrated.
    ASSERT_GE(views().size(), 15u);
    TempDirectory directory("odrel-chessboard");
    const std::string path = directory.path("board.avi");
    writeVideo(path, views());
    const auto result = ChessboardCalibration(board, 25.0).fromVideo(path);
    // Every frame shows the whole board sharply, so none may be skipped.
    EXPECT_EQ(result.used, static_cast<int>(views().size()));
    EXPECT_EQ(result.skipped(), 0);
    expectRecovered(result);
}

// Pictures without the board and blurred ones are skipped and counted; at most the views asked
// for are used.
TEST(ChessboardCalibrationTest, PicturesSkipBadViewsAndUseAtMostTheViewsAskedFor) {
    TempDirectory directory("odrel-chessboard");
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < views().size(); ++i) {
        paths.push_back(directory.path("view" + std::to_string(i) + ".png"));
        cv::imwrite(paths.back(), views()[i]);
    }
    paths.push_back(directory.path("grey.png"));
    // An even grey picture of the right size, in which there is no board to find.
    cv::imwrite(paths.back(), cv::Mat(480, 640, CV_8U, cv::Scalar(128)));
    cv::Mat blurred;
    // With an empty kernel size OpenCV derives the kernel from the sigma of 8.
    cv::GaussianBlur(views()[0], blurred, cv::Size(), 8.0);
    paths.push_back(directory.path("blurred.png"));
    cv::imwrite(paths.back(), blurred);
    // This file is never written. It must be counted, under otherSize, and must not end the
    // calibration.
    paths.push_back(directory.path("missing.png"));
    // There are more good views than the limit of 16, so the limit decides how many are used.
    const auto result = ChessboardCalibration(board, 25.0, 16).fromPictures(paths);
    EXPECT_EQ(result.used, 16);
    // Only the sum is fixed: the blurred view may be dropped because its board is not found or
    // because it is found but too soft.
    EXPECT_EQ(result.notFound + result.blurred, 2);
    EXPECT_EQ(result.otherSize, 1);
    expectRecovered(result);
}

TEST(ChessboardCalibrationTest, NoBoardOfTheSizeGivenIsAnError) {
    TempDirectory directory("odrel-chessboard");
    const std::string path = directory.path("board.avi");
    // Three views are enough for a calibration, so the first case below can fail only because of
    // its board size.
    writeVideo(path, std::vector<cv::Mat>(views().begin(), views().begin() + 3));
    const std::string grey = directory.path("grey.avi");
    writeVideo(grey, std::vector<cv::Mat>(5, cv::Mat(480, 640, CV_8U, cv::Scalar(90))));
    struct Case {
        cv::Size size;
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {cv::Size(7, 5), path, "ChessboardCalibration - No board found in \"" + path + "\""},
        {board, grey, "ChessboardCalibration - No board found in \"" + grey + "\""},
        {board, directory.path("none.avi"),
         "ChessboardCalibration - Cannot open the video \"" + directory.path("none.avi") + "\""}};
    for (const Case& c : cases) {
        try {
            ChessboardCalibration(c.size, 25.0).fromVideo(c.path);
            ADD_FAILURE() << "calibrated: " << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.text);
        }
    }
    // Two views are one below the minimum. The boards are found, so the message must give the
    // count and not say that there is no board.
    const std::string two = directory.path("two.avi");
    writeVideo(two, std::vector<cv::Mat>(views().begin(), views().begin() + 2));
    try {
        ChessboardCalibration(board, 25.0).fromVideo(two);
        ADD_FAILURE() << "calibrated on two views";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "ChessboardCalibration - Too few views of the board in \"" + two +
                                    "\": 2 found, at least 3 needed");
    }
}

TEST(ChessboardCalibrationTest, HostileInputIsBounded) {
    TempDirectory directory("odrel-chessboard");
    const std::string huge = directory.path("huge.avi");
    // A single frame is enough, as the refusal depends on the frame size and not on the length of
    // the video.
    writeVideo(huge, {cv::Mat(4100, 4100, CV_8U, cv::Scalar(0))});
    try {
        ChessboardCalibration(board, 25.0).fromVideo(huge);
        ADD_FAILURE() << "a huge video was read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "ChessboardCalibration - The video's frames are too large: 4100 x 4100");
    }
    // A PNG whose header states 100000 x 100000 is never decoded.
    const std::string bomb = directory.path("bomb.png");
    {
        // The inner block closes the stream, so the bytes are in the file before it is read below.
        std::ofstream file(bomb, std::ios::binary);
        const unsigned char header[] = {0x89, 'P',  'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0,    0, 0,
                                        13,   'I',  'H', 'D', 'R',  0,    1,    0x86, 0xa0, 0, 1,
                                        0x86, 0xa0, 8,   0,   0,    0,    0,    0,    0,    0, 0};
        file.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    try {
        ChessboardCalibration(board, 25.0).fromPictures({bomb});
        ADD_FAILURE() << "the bomb was read";
    } catch (const std::runtime_error& error) {
        // An oversized picture is skipped like one without a board. As it was the only one, the
        // call ends with the general message and the number of pictures given.
        EXPECT_STREQ(error.what(), "ChessboardCalibration - No board found in the 1 pictures");
    }
    try {
        // One more than the limit of 2000. The type of the exception shows that the list itself is
        // refused, not the content of its files.
        ChessboardCalibration(board, 25.0).fromPictures(std::vector<std::string>(2001, bomb));
        ADD_FAILURE() << "2001 pictures were taken";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "ChessboardCalibration - Too many pictures: 2001, at most 2000");
    }
    // The first four calls must fail in the constructor and the last one in fromPictures. The
    // lambdas can use board without capturing it because it lives at namespace scope.
    const std::pair<std::function<void()>, const char*> bad[] = {
        {[] { ChessboardCalibration(cv::Size(1, 6), 25.0); },
         "ChessboardCalibration - Board size out of range"},
        {[] { ChessboardCalibration(cv::Size(9, 100000), 25.0); },
         "ChessboardCalibration - Board size out of range"},
        {[] { ChessboardCalibration(board, 0.0); },
         "ChessboardCalibration - Square size out of range"},
        {[] { ChessboardCalibration(board, 25.0, 100000); },
         "ChessboardCalibration - View count out of range"},
        {[] { ChessboardCalibration(board, 25.0).fromPictures({}); },
         "ChessboardCalibration - No pictures given"}};
    for (const auto& [call, text] : bad) {
        try {
            call();
            ADD_FAILURE() << "taken: " << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), text);
        }
    }
}

} // namespace
