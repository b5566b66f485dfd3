// Fuzz target over the project loader and the whole life of a loaded project: every input must
// either be refused with an exception or load, save, process frames and be destroyed. The
// library's reading is checked in a child process first (ProjectFile::load); what gets past
// that check runs here, in this process, as the program runs it, so that a crash, an abort, a
// hang, a leak or undefined behaviour behind the check is a finding.

#include "FuzzInput.h"
#include "TestHost.h"
#include "app/Project.h"
#include "geometry/Point2D.h"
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
    // What runs the chain: its current frame is the Recording's source frame, as in the
    // application.
    TestHost host;
    try {
        std::unique_ptr<Project> project = Project::load(name);
        if (project) {
            project->rehearse(ProjectFile::kindOf(name));
            // A point followed through the whole chain, as a click does; no pictures are
            // written wherever the input's recording directory points.
            Output& output = project->getOutput();
            output.getRecording().setImageRecordingEnabled(false);
            host.chain = &output;
            host.serve(output.getRecording());
            Image frame(cv::Mat(48, 64, CV_8UC3, cv::Scalar(40, 120, 200)));
            host.image.swap(frame);
            output.setPoint(Point2D(20, 20));
            host.processImage();
            host.processImage();
        }
    } catch (const std::exception&) {
    }
    std::remove(name.c_str());
    return 0;
}
