#pragma once

#include "process/filters/Dilate.h"
#include "ui/dialogs/IterationsDialog.h"

// "Dilate Filter": the iterations of a dilation.
class DilateDialog : public IterationsDialog {
public:
    DilateDialog() : IterationsDialog("Dilate Filter", Dilate::Settings::iterations) {}
};
