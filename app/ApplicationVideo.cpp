/*
 * Opens videos, streams and files of a kind told by their names, moves within a video, undoes a
 * track change and exports the Records. Bad input is thrown for the guard around the command to
 * report, while a stream that cannot be opened is logged and shown in the playback status. A file
 * given at the start takes a detour through a toolkit timeout before it reaches openFile.
 */
#include "app/Application.h"

#include "imaging/StreamCapture.h"
#include "imaging/VideoFileCapture.h"
#include "process/MessageLog.h"
#include "process/Output.h"
#include "process/records/Recording.h"
#include "process/records/RecordsCsv.h"
#include "ui/ErrorReport.h"
#include "ui/MainWindow.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <boost/serialization/string.hpp>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

void Application::openVideo() {
    const std::string fileName = choosers.chooseVideoFile("Open a video file");
    if (!fileName.empty())
        openVideoFile(fileName);
}

void Application::openStream() {
    const char* answer =
        fl_input("%s", streamUrl.c_str(), "Stream address (rtsp://, http:// or https://):");
    // Null means the box was cancelled. The answer is copied before it is checked, so even a
    // refused address is offered again next time for correction.
    if (!answer)
        return;
    streamUrl = answer;
    // A refused address is an error of the input, reported as such; the network's failures
    // below are the stream's state, told as its end is.
    StreamCapture::checkUrl(streamUrl);
    window->setPlaybackStatus("stream " + streamUrl + " · connecting");
    // The event loop does not run while the constructor below is at work, so the status is drawn
    // now.
    Fl::flush();
    std::unique_ptr<StreamCapture> source;
    try {
        source = std::make_unique<StreamCapture>(streamUrl);
    } catch (const std::runtime_error& error) {
        streamEnded(error.what());
        // Returning here leaves the stream member untouched; it is handed only a source that was
        // built.
        return;
    }
    stream.open(std::move(source));
    window->setPlaybackStatus("stream " + streamUrl);
}

void Application::streamEnded(const std::string& why) {
    MessageLog::instance().write("Message", why + "; every Record is kept");
    window->setPlaybackStatus(why);
}

void Application::goToFrame() {
    const long count = playback.getFrameCount();
    if (!playback.isVideoOpen() || count <= 0)
        return;
    // Frames are counted from 1 for the user and from 0 in playback: index 41 is offered as 42,
    // and the answer 42 seeks 41.
    const std::string prompt = "Go to frame (1 to " + std::to_string(count) + "):";
    const std::string current = std::to_string(playback.getFrameIndex() + 1);
    const char* answer = fl_input("%s", current.c_str(), prompt.c_str());
    if (!answer)
        return;
    char* end = nullptr;
    const long number = std::strtol(answer, &end, 10);
    // The whole answer must be one number in range. With 300 frames "", "12a" and "301" are
    // refused; a number too large for long comes back as LONG_MAX and fails the range check.
    if (end == answer || *end != '\0' || number < 1 || number > count)
        throw std::out_of_range("Application::goToFrame - No such frame \"" + std::string(answer) +
                                "\"");
    playback.seekFrame(number - 1);
}

void Application::undoTrackChange() {
    // Only a video's frames can be shown again; the camera's track only grows.
    if (!playback.isVideoOpen())
        return;
    // Playback stays paused even if there turns out to be nothing to undo.
    playback.pausePlayback();
    Output& output = session.getOutput();
    if (!output.getRecording().undo()) {
        reportEdit("nothing to undo");
        return;
    }
    // The frame shows its Records as they are now, as after a seek, and tracking starts from
    // them.
    output.seekSeries();
    processImage();
    std::vector<FollowedPoint> points;
    output.getPoints(points);
    // A second pass follows only if the first one left points in the output.
    if (!points.empty())
        processImage();
    reportEdit("track change undone");
}

void Application::openFile(const std::string& fileName) {
    std::error_code error;
    if (!std::filesystem::exists(fileName, error))
        throw std::runtime_error("Application::openFile - No such file \"" + fileName + "\"");
    // The order decides: a project extension first, then a single still picture; a picture of a
    // numbered sequence and whatever else remains go to the video.
    if (hasProjectExtension(fileName)) {
        // As File/Open/Project does once the file is chosen: what is unsaved is asked for first.
        if (askForSaving() == 0)
            return;
        loadProject(fileName);
        setTitle(fileName);
    } else if (VideoFileCapture::hasPictureExtension(fileName) &&
               !VideoFileCapture::isSequenceFile(fileName)) {
        openImageFile(fileName);
    } else {
        openVideoFile(fileName);
    }
}

bool Application::hasProjectExtension(const std::string& fileName) {
    // In the letter case that project files are saved and read with.
    const std::string extension = std::filesystem::path(fileName).extension().string();
    // The comparison heeds case, so "a.xml" is a project and "a.XML" goes on to the picture and
    // video tests.
    return extension == ".xml" || extension == ".txt" || extension == ".bin";
}

void Application::openAtStart(const std::string& fileName) {
    // The timeout carries just the application pointer, so the name waits in startFile until the
    // event loop runs startFileDue.
    startFile = fileName;
    Fl::add_timeout(0.0, startFileDue, this);
}

void Application::startFileDue(void* data) {
    Application* application = static_cast<Application*>(data);
    ErrorReport::guard([application] { application->openFile(application->startFile); });
}

void Application::exportRecords() {
    RecordColumns::Form form;
    const std::string chosen = choosers.chooseRecordsFile("Export records", form);
    if (chosen.empty())
        return;
    // The extension is settled before the question, so that it is asked about the file that will
    // be written.
    const std::string fileName = RecordsCsv::withExtension(chosen);
    if (session.askForOverwriting(fileName) != 1)
        return;
    // The series still being recorded is exported along with the finished ones.
    const Recording& recording = session.getOutput().getRecording();
    RecordsCsv::save(fileName, recording.getFinishedSeries(), recording.getCurrentSeries(),
                     session.getScale(), session.getProject().analysis,
                     session.getProject().calibration, form, playback.getVideoFrames());
}
