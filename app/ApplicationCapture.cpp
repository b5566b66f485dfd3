#include "app/Application.h"

#include "imaging/Capture.h"
#include "imaging/HighGuiCapture.h"
#include "ui/ErrorReport.h"

#include <FL/Fl.H>

void Application::openCapture() {
    openCapture(std::make_unique<HighGuiCapture>());
}

void Application::openCapture(std::unique_ptr<Capture> source) {
    closeCapture();
    endSeriesForNewSource();
    capture = std::move(source);
    Fl::add_idle(cameraIdle, this);
}

void Application::closeCapture() {
    playback.close();
    Fl::remove_idle(cameraIdle, this);
    capture.reset();
}

void Application::cameraIdle(void* data) {
    Application* application = static_cast<Application*>(data);
    if (!application || !application->capture)
        return;
    // No frames are taken while this one is processed: an error report opens a modal box whose
    // event loop would otherwise run this callback again, and an error stops the camera, so that
    // the same report does not come back with every frame.
    Fl::remove_idle(cameraIdle, application);
    if (ErrorReport::guard([application] { application->takeCameraFrame(); }) &&
        application->capture)
        Fl::add_idle(cameraIdle, application);
}

void Application::takeCameraFrame() {
    Image frame = capture->queryFrame();
    step.getImage().swap(frame);
    processImage();
}
