// Fuzz target over the project loader: every input must either load or be refused with an
// exception; a crash, an abort, a hang or a leak in this process is a finding.

#include "FuzzInput.h"
#include "app/Project.h"
#include "imaging/ErrorHandler.h"

#include <cstdio>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ErrorHandler::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* directory = std::getenv("ODREL_FUZZ_DIR");
    const std::string name =
        fuzz_input::writeProjectFile(directory ? directory : "/tmp", data, size);
    if (name.empty())
        return 0;
    try {
        Project::load(name);
    } catch (const std::exception&) {
    }
    std::remove(name.c_str());
    return 0;
}
