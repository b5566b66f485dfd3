/*
 * Moves settings between the tracking stage with its tracker and two dialogs. show() loads both;
 * each dialog has its own action, so a change in one writes back only that dialog's values,
 * through apply() or applyTermCriteria(), before the chain runs again.
 */
#include "ui/editors/TrackingEditor.h"

#include "process/tracking/TermCriteria.h"
#include "process/tracking/Tracking.h"
#include "ui/dialogs/TermCriteriaDialog.h"
#include "ui/dialogs/TrackingDialog.h"
#include "ui/editors/StageUpdate.h"

#include <string>

TrackingEditor::TrackingEditor(Tracking& tracking, std::function<void()> processImage)
    : tracking(tracking), processImage(std::move(processImage)) {}

TrackingEditor::~TrackingEditor() = default;

void TrackingEditor::show() {
    if (!dialog) {
        dialog = std::make_unique<TrackingDialog>(480, tracking.getName());
        dialog->addAction(StageUpdate(processImage, [this] { apply(); }));
        // Asking for the criteria dialog creates it here, so it has its action and values before
        // the user opens it.
        dialog->getTermCriteriaDialog().addAction(
            StageUpdate(processImage, [this] { applyTermCriteria(); }));
    }
    const Tracker& tracker = tracking.getTracker();
    // The casts hold values from 0 to 255 only, so the window size and the level have to stay in
    // that range.
    dialog->setSearchWindowSize(static_cast<unsigned char>(tracker.getSearchWinSize()));
    dialog->setMaxPyramidLevel(static_cast<unsigned char>(tracker.getMaxPyramidLevel()));
    dialog->setClusterWinSize(tracking.getClusterWinSize());
    // The stage keeps a fraction and the dialog shows per cent: 0.25 is shown as 25, and apply()
    // turns 25 back into 0.25.
    dialog->setDensity(tracking.getClusterDensity() * 100);
    dialog->setRange(tracking.getPixelRange());
    dialog->setKeyFrameRefined(tracking.isKeyFrameRefined());
    dialog->setAffineKeyFrameMatch(tracking.isAffineKeyFrameMatch());
    dialog->setReacquiring(tracking.isReacquiring());
    dialog->setRenewalThreshold(tracking.getRenewalThreshold());
    const TermCriteria& criteria = tracker.getTermCriteria();
    TermCriteriaDialog& criteriaDialog = dialog->getTermCriteriaDialog();
    criteriaDialog.setMaxIterations(static_cast<unsigned>(criteria.getMaxIterations()));
    criteriaDialog.setEpsilon(criteria.getEpsilon());
    std::string name;
    // When typeName() finds no name, the dialog's selection stays as it was.
    if (TermCriteria::typeName(criteria.getType(), name))
        criteriaDialog.selectType(name);
    dialog->show();
}

void TrackingEditor::apply() {
    Tracker& tracker = tracking.getTracker();
    tracker.setSearchWinSize(static_cast<unsigned>(dialog->getSearchWindowSize()));
    tracker.setMaxPyramidLevel(static_cast<unsigned>(dialog->getMaxPyramidLevel()));
    // The dialog returns slider values as doubles; the cast drops a fraction, so 7.9 becomes 7.
    tracking.setClusterWinSize(static_cast<unsigned>(dialog->getClusterWinSize()));
    tracking.setClusterDensity(dialog->getDensity() * 0.01);
    tracking.setPixelRange(static_cast<unsigned>(dialog->getRange()));
    tracking.setKeyFrameRefined(dialog->isKeyFrameRefined());
    tracking.setAffineKeyFrameMatch(dialog->isAffineKeyFrameMatch());
    tracking.setReacquiring(dialog->isReacquiring());
    tracking.setRenewalThreshold(dialog->getRenewalThreshold());
}

void TrackingEditor::applyTermCriteria() {
    TermCriteriaDialog& criteriaDialog = dialog->getTermCriteriaDialog();
    // A reference to the tracker's own criteria, so the setters below change them in place.
    TermCriteria& criteria = tracking.getTracker().getTermCriteria();
    criteria.setMaxIterations(static_cast<int>(criteriaDialog.getMaxIterations()));
    criteria.setEpsilon(criteriaDialog.getEpsilon());
    int type = 0;
    const std::string name = criteriaDialog.getType();
    // With an empty name, or one typeFromName() does not know, the criteria keep their type.
    if (!name.empty() && TermCriteria::typeFromName(name, type))
        criteria.setType(type);
}
