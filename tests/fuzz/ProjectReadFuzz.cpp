// Fuzz target over the whole life of a project, in this process and without the checking child
// of Project::load, so that it runs thousands of inputs a second: the bytes are read as a project
// of the kind the input's first byte chooses by its value modulo 3 (FuzzInput.h, the format of
// the forking target's inputs, so that the two share their corpus and every finding replays in
// both). What is read is rehearsed as the checking child does (Project::rehearse), a point is
// followed through the whole chain as a click does, and the project is then saved into memory in
// the kind the same byte chooses by its value divided by 3, modulo 3: the fuzzer reaches every
// pair of kinds, at the cost of one save an input.
// Every input must either be refused with an exception by the read or the rehearsal, or go
// through all of it. A crash, a hang, a leak or undefined behaviour anywhere is a finding, and
// so is a loaded project whose save cannot be read back or reads back as another project: a
// user would lose it at the next start.

#include "AllocationLimit.h"
#include "TestHost.h"
#include "app/Project.h"
#include "geometry/Point2D.h"
#include "imaging/ErrorHandler.h"
#include "imaging/LibraryThreads.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <sanitizer/lsan_interface.h>

namespace {

// In the order of the extensions of FuzzInput.h: the first byte modulo 3 chooses.
const ProjectFile::Kind kinds[] = {ProjectFile::Kind::Xml, ProjectFile::Kind::Text,
                                   ProjectFile::Kind::Binary};

// The most a read of that many bytes can fill: an archive allocates a string or a list at the
// length it states before it reads the items, and must then read them from the input, a character
// of a string from a byte, an item of a list (none is larger than 1 kB) from one byte at least;
// above that, the project's own parts, which take well under a megabyte. A larger allocation can
// only end in a refused read, so it is refused at once: writing it would cost up to 256 MB of
// memory an input, for the same refusal.
std::size_t readable(std::size_t bytes) {
    return (std::size_t{1} << 20) + 1024 * bytes;
}

[[noreturn]] void fail(const char* what, ProjectFile::Kind kind, const std::string& detail) {
    std::fprintf(stderr, "ProjectReadFuzz: %s (kind %d): %s\n", what, static_cast<int>(kind),
                 detail.c_str());
    std::abort();
}

// Saves the project in that kind, reads the save back and saves that again: the read must
// succeed and the second save must hold the same bytes as the first.
void checkSave(Project& project, ProjectFile::Kind kind) {
    const std::string saved = project.stored(kind);
    std::unique_ptr<Project> again;
    try {
        again = Project::read(saved, kind);
    } catch (const std::exception& error) {
        fail("a saved project cannot be read back", kind, error.what());
    }
    if (!again)
        fail("a saved project reads back as nothing", kind, "");
    if (again->stored(kind) != saved)
        fail("a saved project reads back as another project", kind, "");
}

// With ODREL_FUZZ_TELL_PHASE set, each phase is told on standard error as it starts, so that a
// finding replayed alone shows where it broke: "check" (the read and the rehearsal, which the
// program runs in its checking child, where a crash is reported as a damaged file) or "use" (what
// the program does with a project its check accepted).
bool tellPhase = false;

void phase(const char* name) {
    if (tellPhase)
        std::fprintf(stderr, "ProjectReadFuzz phase: %s\n", name);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ErrorHandler::install();
    LibraryThreads::configureWindow(0);
    tellPhase = std::getenv("ODREL_FUZZ_TELL_PHASE") != nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const ProjectFile::Kind kind = kinds[data[0] % 3];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    phase("check");
    // The program reads a file first in its checking child, which ends right after a refusal:
    // what a refused read leaves allocated is never the program's. So the read runs with the leak
    // checker off. What an accepted read allocates is checked all the same: the save at the end
    // is read back with the checker on.
    std::unique_ptr<Project> project;
    __lsan_disable();
    try {
        const AllocationLimit limit(readable(bytes.size()));
        project = Project::read(bytes, kind);
    } catch (const std::exception&) {
    }
    __lsan_enable();
    if (!project)
        return 0;
    try {
        project->rehearse(kind);
    } catch (const std::exception&) {
        // Refused, as the program's check refuses it.
        return 0;
    }
    phase("use");
    // A point followed through the whole chain, as a click does, so that the Recording makes
    // Records; no pictures are written wherever the input's recording directory points.
    TestHost host;
    Output& output = project->getOutput();
    output.getRecording().setImageRecordingEnabled(false);
    host.chain = &output;
    host.serve(output.getRecording());
    Image frame(cv::Mat(48, 64, CV_8UC3, cv::Scalar(40, 120, 200)));
    host.image.swap(frame);
    try {
        project->pick(Point2D(20, 20));
        host.processImage();
        host.processImage();
    } catch (const std::exception&) {
        // A frame the chain cannot process is reported to the user; the project stays.
    }
    checkSave(*project, kinds[data[0] / 3 % 3]);
    return 0;
}
