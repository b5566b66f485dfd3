/*
 * Runs one shared static callback when a guard is built and another when it ends.
 */
#include "app/ToolkitLock.h"

ToolkitLock::Function ToolkitLock::lockFunction = nullptr;
ToolkitLock::Function ToolkitLock::unlockFunction = nullptr;

void ToolkitLock::install(Function lock, Function unlock) {
    lockFunction = lock;
    unlockFunction = unlock;
}

ToolkitLock::ToolkitLock() {
    if (lockFunction)
        lockFunction();
}

ToolkitLock::~ToolkitLock() {
    // Read only now, so an install during the guard's life could unpair the calls.
    if (unlockFunction)
        unlockFunction();
}
