#pragma once

#include <opencv2/core/types.hpp>

#include <ostream>
#include <string>
#include <vector>

// The figures of one benchmark run: printed as one table for people and written as JSON for
// programs, with the same numbers in both.
class BenchReport {
public:
    struct Machine {
        std::string cpu;
        unsigned cores = 0;
        std::string library;
        int defaultThreads = 0;
        cv::Size view;
    };
    // The cost of one frame through the whole path and through the reference loop.
    struct Cost {
        cv::Size size;
        int threads = 1; // 0 for the library's default
        int clusterWindow = 20;
        double epsilon = 0.03; // of the termination criteria
        bool keyFrame = true;  // the point refined against the key frame
        bool cropped = true;   // the tracker's pictures on a crop around the cluster
        int points = 0;
        double chainMs = 0.0;
        double referenceMs = 0.0;
        // Processor time of all threads during the chain's part of a frame.
        double cpuMs = 0.0;
        // Records in the series in progress at the end of the chain's run.
        double records = 0.0;
        double ratio() const { return referenceMs > 0.0 ? chainMs / referenceMs : 0.0; }
    };
    struct Allocations {
        std::string path;
        cv::Size size;
        int frames = 0;
        double perFrame = 0.0;
        double firstHundred = 0.0; // per frame over the first 100 frames measured
        double lastHundred = 0.0;  // per frame over the last 100
        long most = 0;             // the most in one frame
    };
    // One tracker on one kind of sequence, over several scenes (textures of other seeds, or
    // other start points in the photograph): means over the scenes unless said otherwise.
    struct Accuracy {
        std::string sequence;
        double noise = 0.0;
        std::string tracker;
        int frames = 0;            // per scene
        double pathLength = 0.0;   // pixels the point travels in each scene
        std::vector<double> rms;   // per scene
        std::vector<double> drift; // per scene: the distance from the truth after the last frame
        std::vector<double> earlyDrift; // per scene: the distance after 100 frames
        double max = 0.0;               // the largest distance in any frame of any scene
        double stepRms = 0.0;
        int lostFrames = 0; // in all scenes together
        int renewals = 0;   // of the key frame, in all scenes together
        // The largest distance in any frame of any scene between the chain's points on frames
        // prepared whole and on the tracker's part alone, as odrel-track prepares them; infinite
        // (-1 in the JSON) where only one of them found the point.
        double pathDifference = 0.0;
        // The mean rms of the library's single point (the reference) on the same scenes.
        double referenceRms = 0.0;

        double meanRms() const;
        double worstRms() const;
        double meanDrift() const;
        double meanEarlyDrift() const;
    };

    // A whole video analysed as fast as possible, against decoding it alone, in one run.
    struct Playback {
        std::string video;
        cv::Size size;
        double framesPerSecond = 0.0; // the video's own rate
        long frames = 0;
        long records = 0; // in the series at the end of the analysis
        double decodeFps = 0.0;
        double analysisFps = 0.0;
        double analysisShare() const { return decodeFps > 0.0 ? analysisFps / decodeFps : 0.0; }
        double realTime() const {
            return framesPerSecond > 0.0 ? analysisFps / framesPerSecond : 0.0;
        }
    };

    // The whole program playing a video, against the minimal decode-and-track loop, in turns in
    // one run. Times per frame; CPU time of the whole process, all its threads.
    struct Program {
        std::string video;
        cv::Size size;
        double framesPerSecond = 0.0; // the video's own rate
        bool paced = false;           // played at the video's rate, else as fast as possible
        long frames = 0;              // in the file, and played by each
        double programCpuMs = 0.0;
        double programWallMs = 0.0;
        double loopCpuMs = 0.0;
        double loopWallMs = 0.0;
        double cpuRatio() const { return loopCpuMs > 0.0 ? programCpuMs / loopCpuMs : 0.0; }
        double programFps() const { return programWallMs > 0.0 ? 1e3 / programWallMs : 0.0; }
        double loopFps() const { return loopWallMs > 0.0 ? 1e3 / loopWallMs : 0.0; }
        double rateRatio() const { return loopFps() > 0.0 ? programFps() / loopFps() : 0.0; }
    };

    // The frame path with the Records window open on a long series, against it closed.
    struct RecordsWindowCost {
        long records = 0; // in the series when the runs start
        int frames = 0;   // per run
        double closedMs = 0.0;
        double openMs = 0.0;
        double looksPerSecond = 0.0; // the window's looks at the Records while open
        double lookMs = 0.0;         // one look: the new Records taken and the window drawn
        double openingMs = 0.0;      // the whole series taken and drawn when the window opens
        double windowRedrawMs = 0.0; // the window drawn with the whole series
        double plotRedrawMs = 0.0;   // the plot alone
        double growth() const { return closedMs > 0.0 ? openMs / closedMs - 1.0 : 0.0; }
    };

    // odrel-track on a whole video against decoding it alone, in one run.
    struct Track {
        cv::Size size;
        double framesPerSecond = 0.0; // the video's own rate
        long frames = 0;
        std::string decoderThreads; // FFmpeg's decoder threads: "library" or a count
        double decodeFps = 0.0;
        double decodeCpuMs = 0.0; // processor time per frame, all threads
        double trackFps = 0.0;
        double trackCpuMs = 0.0;
        double startSeconds = 0.0; // the program's start alone (odrel-track --help)
        double trackShare() const { return decodeFps > 0.0 ? trackFps / decodeFps : 0.0; }
        double realTime() const { return framesPerSecond > 0.0 ? trackFps / framesPerSecond : 0.0; }
    };

    Machine machine;
    std::vector<Cost> frameCost;
    std::vector<Cost> clusterScaling;
    std::vector<Cost> sizeScaling;
    std::vector<Allocations> allocations;
    std::vector<Accuracy> accuracy;
    std::vector<Playback> playback;
    std::vector<Program> program;
    std::vector<RecordsWindowCost> recordsWindow;
    std::vector<Track> track;

    void printTable(std::ostream& out) const;
    void writeJson(std::ostream& out) const;
};
