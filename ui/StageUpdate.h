#pragma once

#include "ui/Dialog.h"

#include <functional>

// The action of a stage's set-up dialog: carries the dialog's values into the stage with the
// function it is given, then has the host process its current frame again, so that the user
// sees the effect at once.
class StageUpdate : public Dialog::Action {
public:
    explicit StageUpdate(std::function<void()> apply) : apply(std::move(apply)) {}

    StageUpdate* clone() const override { return new StageUpdate(*this); }
    void execute() override;

private:
    std::function<void()> apply;
};
