/*
 * Lets editors that need no frames leave frameShown() out.
 */
#include "ui/editors/StageEditor.h"

void StageEditor::frameShown(const Image&) {}
