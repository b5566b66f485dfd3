#include "app/Camera.h"

#include "imaging/Capture.h"
#include "imaging/Image.h"
#include "ui/ErrorReport.h"

#include <FL/Fl.H>

#include <utility>

Camera::Camera(std::function<void()> opening, std::function<void(Image&)> taken)
    : opening(std::move(opening)), taken(std::move(taken)) {}

Camera::~Camera() {
    close();
}

void Camera::open(std::unique_ptr<Capture> source) {
    close();
    opening();
    capture = std::move(source);
    Fl::add_idle(idle, this);
}

void Camera::close() {
    Fl::remove_idle(idle, this);
    capture.reset();
}

void Camera::idle(void* data) {
    Camera* camera = static_cast<Camera*>(data);
    if (!camera || !camera->capture)
        return;
    // No frames are taken while this one is processed: an error report opens a modal box whose
    // event loop would otherwise run this callback again, and an error stops the camera, so that
    // the same report does not come back with every frame.
    Fl::remove_idle(idle, camera);
    if (ErrorReport::guard([camera] { camera->takeFrame(); }) && camera->capture)
        Fl::add_idle(idle, camera);
}

void Camera::takeFrame() {
    Image frame = capture->queryFrame();
    taken(frame);
}
