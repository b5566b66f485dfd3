#pragma once

#include "geometry/Vector2D.h"
#include "imaging/Image.h"
#include "process/Host.h"
#include "process/Process.h"

#include <stdexcept>

// A host for tests of stages and dialogs: holds the current frame and the scale like the
// application, and runs a chain on a copy of the frame when asked to process it again.
class TestHost : public Host {
public:
    Image& getImage() override { return image; }
    void processImage() override {
        ++processed;
        if (!chain)
            return;
        Image frame(image);
        chain->process(frame);
        result.swap(frame);
    }
    void setPoint(const Point2D&) override { ++pointsSet; }
    double getAngle() const override { return angle; }
    Vector2D scaleToWCS(const Vector2D& v) const override {
        if (!(m > 0 && n > 0))
            throw std::runtime_error("Application::scaleToWCS - Invalid scale value");
        return v * (m / n);
    }
    Vector2D scaleToPCS(const Vector2D& v) const override {
        if (!(m > 0 && n > 0))
            throw std::runtime_error("Application::scaleToPCS - Invalid scale value");
        return v * (n / m);
    }

    Image image;            // the current frame
    Image result;           // the last frame the chain produced
    Process* chain = nullptr;
    double m = 120.0;
    double n = 1600.0;
    double angle = 45.0;
    int processed = 0;      // calls of processImage
    int pointsSet = 0;      // calls of setPoint
};
