#include "ui/StageUpdate.h"

#include "process/Host.h"

void StageUpdate::execute() {
    apply();
    Host::instance().processImage();
}
