#include "app/Application.h"

#include "ui/MainWindow.h"
#include "ui/dialogs/CameraCalibrationDialog.h"
#include "ui/dialogs/MeasuresDialog.h"
#include "ui/dialogs/ScaleDialog.h"
#include "ui/dialogs/SetupDialog.h"

#include <vector>

namespace {

// Applies the general settings: the window takes the picture's shape or keeps its own, and
// the current frame is shown again.
class UpdateGeneralSetup : public Dialog::Action {
public:
    UpdateGeneralSetup(Application& application, SetupDialog& dialog)
        : application(&application), dialog(&dialog) {}
    UpdateGeneralSetup* clone() const override { return new UpdateGeneralSetup(*this); }
    void execute() override {
        application->getWindow().getView().setAspectRatioFixed(dialog->isAspectRatioFixed());
        application->processImage();
    }

private:
    Application* application;
    SetupDialog* dialog;
};

// Applies the scale dialog's M, N and angle and shows the current frame again.
class UpdateScaleSetup : public Dialog::Action {
public:
    UpdateScaleSetup(Application& application, ScaleDialog& dialog)
        : application(&application), dialog(&dialog) {}
    UpdateScaleSetup* clone() const override { return new UpdateScaleSetup(*this); }
    void execute() override {
        application->getSession().setScale(dialog->getM(), dialog->getN(), dialog->getAngle());
        application->processImage();
    }

private:
    Application* application;
    ScaleDialog* dialog;
};

} // namespace

void Application::setupGeneral() {
    if (!generalDialog) {
        generalDialog = std::make_unique<SetupDialog>();
        generalDialog->addAction(UpdateGeneralSetup(*this, *generalDialog));
    }
    generalDialog->show();
}

void Application::setupScale() {
    if (!scaleDialog) {
        scaleDialog = std::make_unique<ScaleDialog>();
        scaleDialog->addAction(UpdateScaleSetup(*this, *scaleDialog));
    }
    const LengthScale& scale = session.getScale();
    scaleDialog->setM(scale.m);
    scaleDialog->setN(scale.n);
    scaleDialog->setAngle(scale.angle);
    scaleDialog->show();
}

void Application::setupMeasures() {
    if (!measuresDialog) {
        measuresDialog = std::make_unique<MeasuresDialog>(480, session.getProject().analysis);
        // The project's own bytes change with its analysis, which marks it unsaved.
        measuresDialog->setApplied([this] { processImage(); });
    }
    std::vector<FollowedPoint> points;
    session.getOutput().getPoints(points);
    std::vector<unsigned> numbers;
    for (const FollowedPoint& point : points)
        numbers.push_back(point.number);
    measuresDialog->open(numbers);
}

void Application::setupCamera() {
    if (!cameraDialog) {
        cameraDialog = std::make_unique<CameraCalibrationDialog>(480);
        cameraDialog->setChoosers(
            [this](const std::string& title) { return choosers.chooseBoardFiles(title); },
            [this](const std::string& title) { return choosers.chooseCameraFile(title); });
        // The project's own bytes change with its calibration, which marks it unsaved.
        cameraDialog->setUse([this](const CameraModel& lens) {
            session.getProject().calibration.replaceLens(lens);
            processImage();
        });
    }
    const Calibration& calibration = session.getProject().calibration;
    const std::string unit =
        calibration.frame() == WorldFrame() ? "length unit" : calibration.frame().getUnit();
    cameraDialog->open(calibration.getLens(), unit);
}
