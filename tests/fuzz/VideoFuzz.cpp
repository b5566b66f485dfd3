// Fuzz target over the reading of video files as File/Open/Video and the slider do it: the bytes
// are written to a file, opened (VideoFileCapture, which checks the size the video states before
// a frame is decoded), a few frames are played and handed back for reuse, and where the video
// states its frame count the reader seeks to its last frame and plays from there. Every input
// must be refused with an exception or play frames of one size.

#include "ScratchFile.h"
#include "imaging/ErrorHandler.h"
#include "imaging/LibraryThreads.h"
#include "imaging/VideoFileCapture.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Frames played from the start and after the seek.
constexpr int framesPlayed = 4;

void play(VideoFileCapture& video) {
    for (int i = 0; i < framesPlayed; ++i) {
        Image frame = video.queryFrame();
        if (!frame.hasData())
            return;
        if (static_cast<int>(frame.getWidth()) != video.getWidth() ||
            static_cast<int>(frame.getHeight()) != video.getHeight()) {
            std::fprintf(stderr, "VideoFuzz: a frame of %ux%u in a video of %dx%d\n",
                         frame.getWidth(), frame.getHeight(), video.getWidth(), video.getHeight());
            std::abort();
        }
        video.recycle(frame);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ErrorHandler::install();
    LibraryThreads::configureWindow(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ScratchFile file(".video", data, size);
    try {
        VideoFileCapture video(file.getName());
        play(video);
        if (video.canSeek()) {
            video.seek(video.getFrameCount() - 1);
            play(video);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
