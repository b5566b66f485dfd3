/*
 * Applies the dialog's values first, so that the rerun uses them.
 */
#include "ui/editors/StageUpdate.h"

void StageUpdate::execute() {
    apply();
    processImage();
}
