#pragma once

class Image;
class Point2D;
class Vector2D;

// What the stages and their set-up dialogs need from the program that runs the chain: the
// current frame, running the chain on it again, and the scale. The application is the one host
// of the program; tests and benchmarks provide their own. The host registered last is current.
class Host {
public:
    // The current host; std::logic_error "Host::instance - No host" when there is none.
    static Host& instance();
    // True when a host is registered.
    static bool exists();

    // The current frame, as it came from the source.
    virtual Image& getImage() = 0;
    // Runs the chain on the current frame and shows the result.
    virtual void processImage() = 0;
    // The user picked a new point to follow.
    virtual void setPoint(const Point2D& point) = 0;
    // Angle of the scale, in degrees.
    virtual double getAngle() const = 0;
    // Pixels to world length units; std::runtime_error when the scale is not valid.
    virtual Vector2D scaleToWCS(const Vector2D& v) const = 0;
    // World length units to pixels; std::runtime_error when the scale is not valid.
    virtual Vector2D scaleToPCS(const Vector2D& v) const = 0;

protected:
    Host();
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

private:
    Host* previous;
};
