#pragma once

#include "process/Dilate.h"
#include "ui/IterationsDialog.h"

// "Dilate Filter": the iterations of a dilation.
class DilateDialog : public IterationsDialog {
public:
    DilateDialog() : IterationsDialog("Dilate Filter", Dilate::Settings::iterations) {}
};
