#pragma once

// While it lives, the imaging library runs every call on the calling thread; the thread count of
// before comes back when it ends. Made before a fork: the child process has none of the parent's
// worker threads, and a library call that handed its work to them would wait for them for ever.
class SingleLibraryThread {
public:
    SingleLibraryThread();
    ~SingleLibraryThread();
    SingleLibraryThread(const SingleLibraryThread&) = delete;
    SingleLibraryThread& operator=(const SingleLibraryThread&) = delete;

private:
    int previous;
};
