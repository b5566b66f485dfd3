#pragma once

#include "process/filters/Erode.h"
#include "ui/dialogs/IterationsDialog.h"

// "Erode Filter": the iterations of an erosion.
class ErodeDialog : public IterationsDialog {
public:
    ErodeDialog() : IterationsDialog("Erode Filter", Erode::Settings::iterations) {}
};
