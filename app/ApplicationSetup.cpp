#include "app/Application.h"

#include "ui/MainWindow.h"
#include "ui/dialogs/CalibrationDialog.h"
#include "ui/dialogs/CameraCalibrationDialog.h"
#include "ui/dialogs/MeasuresDialog.h"
#include "ui/dialogs/ScaleDialog.h"
#include "ui/dialogs/SetupDialog.h"

#include <functional>
#include <optional>
#include <utility>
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

// Applies the calibration dialog's world frame and perspective to the project, and the scale its
// stick set, if any, and shows the current frame again. The lens is the project's: another
// dialog may have set it while this one was open.
class UpdateCalibrationSetup : public Dialog::Action {
public:
    // scaleSet is told after the stick set the scale.
    UpdateCalibrationSetup(Application& application, CalibrationDialog& dialog,
                           std::function<void()> scaleSet)
        : application(&application), dialog(&dialog), scaleSet(std::move(scaleSet)) {}
    UpdateCalibrationSetup* clone() const override { return new UpdateCalibrationSetup(*this); }
    void execute() override {
        ProjectSession& session = application->getSession();
        Calibration& calibration = session.getProject().calibration;
        const Calibration& edited = dialog->getCalibration();
        // The dialog's perspective was corrected with the lens it was loaded with; a lens set
        // elsewhere meanwhile keeps the perspective made for it.
        if (calibration.getLens() == edited.getLens())
            calibration = edited;
        else
            calibration.frame() = edited.frame();
        if (const std::optional<LengthScale> scale = dialog->takeScale()) {
            session.setScale(scale->m, scale->n, session.getScale().angle);
            scaleSet();
        }
        application->processImage();
    }

private:
    Application* application;
    CalibrationDialog* dialog;
    std::function<void()> scaleSet;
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

void Application::setupCalibration() {
    if (!calibrationDialog) {
        calibrationDialog = std::make_unique<CalibrationDialog>();
        // An open scale dialog shows the scale the stick set, and applies that one after it.
        calibrationDialog->addAction(UpdateCalibrationSetup(*this, *calibrationDialog, [this] {
            if (scaleDialog && scaleDialog->shown()) {
                scaleDialog->setM(session.getScale().m);
                scaleDialog->setN(session.getScale().n);
            }
        }));
        calibrationDialog->setMarksChanged([this] { processImage(); });
        calibrationDialog->setOriginFinder([this]() -> std::optional<Vector2D> {
            std::vector<FollowedPoint> points;
            session.getOutput().getPoints(points);
            Measure::Positions positions;
            Measure::positionsOf(points, positions);
            // The dialog's frame: the point it has the origin follow may not be applied yet.
            return calibrationDialog->getCalibration().frame().originFor(positions);
        });
    }
    std::vector<FollowedPoint> points;
    session.getOutput().getPoints(points);
    std::vector<unsigned> numbers;
    for (const FollowedPoint& point : points)
        numbers.push_back(point.number);
    calibrationDialog->load(session.getProject().calibration, session.getScale(), numbers);
    calibrationDialog->show();
}
