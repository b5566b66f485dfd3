#pragma once

#include "ManualTimer.h"
#include "ui/dialogs/Dialog.h"

// A manual timer that the dialogs made during its life schedule their apply on: a test moves it
// past Dialog::applyDelay instead of waiting half a second.
class DialogTimer : public ManualTimer {
public:
    DialogTimer() { Dialog::setTimer(this); }
    ~DialogTimer() override { Dialog::setTimer(nullptr); }
    DialogTimer(const DialogTimer&) = delete;
    DialogTimer& operator=(const DialogTimer&) = delete;
};
