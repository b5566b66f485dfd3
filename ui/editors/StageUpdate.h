#pragma once

#include "ui/dialogs/Dialog.h"

#include <functional>

// The action of a stage's set-up dialog: carries the dialog's values into the stage with apply,
// then runs the chain on the current frame again with processImage, so that the user sees the
// effect at once.
class StageUpdate : public Dialog::Action {
public:
    StageUpdate(std::function<void()> processImage, std::function<void()> apply)
        : processImage(std::move(processImage)), apply(std::move(apply)) {}

    StageUpdate* clone() const override { return new StageUpdate(*this); }
    void execute() override;

private:
    std::function<void()> processImage;
    std::function<void()> apply;
};
