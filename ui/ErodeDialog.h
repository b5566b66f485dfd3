#pragma once

#include "process/Erode.h"
#include "ui/IterationsDialog.h"

// "Erode Filter": the iterations of an erosion.
class ErodeDialog : public IterationsDialog {
public:
    ErodeDialog() : IterationsDialog("Erode Filter", Erode::Settings::iterations) {}
};
