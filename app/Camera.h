#pragma once

#include <functional>
#include <memory>

class Capture;
class Image;

// The camera as the window's frame source: while it is open it takes a frame whenever the toolkit
// is idle and hands it on. An error in taking or handling a frame is reported, and no frame is
// taken after it until the camera is opened again, so that the same report does not come back
// with every frame.
class Camera {
public:
    // opening is told before a camera becomes the source (the window ends what showed before);
    // taken gets every frame the camera gives, to swap out of it and process.
    Camera(std::function<void()> opening, std::function<void(Image& frame)> taken);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Closes the open camera, tells opening, and takes the frames of source from now on.
    void open(std::unique_ptr<Capture> source);
    void close();
    bool isOpen() const { return capture != nullptr; }

private:
    static void idle(void* camera);
    void takeFrame();

    std::function<void()> opening;
    std::function<void(Image&)> taken;
    std::unique_ptr<Capture> capture;
};
