#include "app/ToolkitLock.h"
#include "imaging/ErrorHandler.h"

#include <FL/Fl.H>

int main() {
    ToolkitLock::install([] { Fl::lock(); }, [] { Fl::unlock(); });
    ErrorHandler::install();
    return 0;
}
