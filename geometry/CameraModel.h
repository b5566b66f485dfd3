#pragma once

#include "geometry/Vector2D.h"

#include <opencv2/core/matx.hpp>
#include <opencv2/core/types.hpp>

#include <string>

// A lens model in the imaging library's form: the camera matrix (fx, fy, cx, cy), the
// distortion (k1, k2, p1, p2, k3) and the picture size it was made for. It moves picture
// positions to where an ideal lens would have put them, in pixels of the same camera matrix, and
// back. Every number is checked when the model is made; a model, once made, is valid.
class CameraModel {
public:
    struct Distortion {
        double k1 = 0.0, k2 = 0.0, p1 = 0.0, p2 = 0.0, k3 = 0.0;
    };

    // Focal lengths above 0 up to maxFocal, the principal point within maxCentre, distortion
    // coefficients within maxDistortion, the size 1 to 65536 a side and at most 2^26 pixels; else
    // std::invalid_argument "CameraModel - Focal length out of range", "... Principal point out
    // of range", "... Distortion coefficient out of range" or "... Image size out of range".
    CameraModel(double fx, double fy, double cx, double cy, const Distortion& distortion,
                cv::Size imageSize);
    // An ideal lens of focal length 1 at 0 for a picture of 1 x 1: a model to load into.
    CameraModel() = default;
    // From the imaging library's matrices (what a calibration returns): the 3 x 3 camera matrix
    // (skew 0, last row 0 0 1, else "CameraModel - Camera matrix out of range") and 5
    // coefficients.
    CameraModel(const cv::Matx33d& cameraMatrix, const cv::Vec<double, 5>& distortion,
                cv::Size imageSize);

    // Reads a model written by save or the imaging library's calibration sample ("camera_matrix",
    // "distortion_coefficients" of 4 or 5 numbers, "image_width", "image_height"); a file that
    // is missing, larger than 1 MiB, not of the library's storage or holds a bad item gives
    // std::runtime_error "CameraModel - Cannot read the lens model \"<path>\": <why>".
    static CameraModel load(const std::string& path);
    // Writes it as the library's YAML; std::runtime_error "CameraModel - Cannot write the lens
    // model \"<path>\"" when the file cannot be written.
    void save(const std::string& path) const;

    // The ideal position of a picture position seen through the lens, in pixels of the same
    // camera matrix (the library's undistortPoints with P = K, converged to 1e-9 px); both
    // coordinates NaN where the model cannot be inverted (far outside the picture of a strong
    // lens). No allocation.
    Vector2D undistort(const Vector2D& picture) const;
    // The picture position through the lens of an ideal position (the model's formula).
    Vector2D distort(const Vector2D& ideal) const;

    double fx() const { return fX; }
    double fy() const { return fY; }
    double cx() const { return cX; }
    double cy() const { return cY; }
    const Distortion& distortion() const { return coefficients; }
    cv::Size imageSize() const { return size; }
    cv::Matx33d cameraMatrix() const;
    cv::Vec<double, 5> distortionVector() const;

    // Persistent form (version 0): "Fx", "Fy", "Cx", "Cy", "K1", "K2", "P1", "P2", "K3",
    // "Width", "Height". When loading, an item outside its range refuses the file with
    // std::runtime_error "CameraModel::serialize - <item> out of range".
    template <class Archive> void serialize(Archive& archive, unsigned version);

    bool operator==(const CameraModel& other) const;

    static constexpr double maxFocal = 1e6;
    static constexpr double maxCentre = 1e6;
    static constexpr double maxDistortion = 1e3;

private:
    void check() const;

    double fX = 1.0, fY = 1.0, cX = 0.0, cY = 0.0;
    Distortion coefficients;
    cv::Size size{1, 1};
};
