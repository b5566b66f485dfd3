/*
 * Gives editors a default that ignores the frames shown.
 */
#include "ui/StageEditor.h"

void StageEditor::frameShown(const Image&) {}
