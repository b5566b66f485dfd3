#pragma once

// Holds the toolkit's global lock for the guard's lifetime. The lock and unlock functions are
// installed once by the entry point; without them the guard does nothing.
class ToolkitLock {
public:
    using Function = void (*)();
    static void install(Function lock, Function unlock);

    ToolkitLock();
    ~ToolkitLock();
    ToolkitLock(const ToolkitLock&) = delete;
    ToolkitLock& operator=(const ToolkitLock&) = delete;

private:
    static Function lockFunction;
    static Function unlockFunction;
};
