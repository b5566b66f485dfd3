/*
 * Runs apply before processImage, so the processing sees the new values.
 */
#include "ui/StageUpdate.h"

void StageUpdate::execute() {
    apply();
    processImage();
}
