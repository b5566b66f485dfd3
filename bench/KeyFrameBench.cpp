/*
 * Runs a Tracking stage over synthetic scenes whose true point position is known, hides the point
 * behind painted grey shapes, and reports how the point is lost, found again or dragged, followed
 * by two timings. Every run keeps the same order: the first frame is processed, then the point is
 * set on it, and only later frames are judged or timed. The accuracy runs share one motion and the
 * same start points and differ in texture seed and cover. Each run builds its own Tracking, so no
 * state passes from one scene to the next.
 */
#include "bench/KeyFrameBench.h"

#include "bench/SyntheticSequence.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/filters/Preparation.h"
#include "process/tracking/Tracking.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

namespace {

constexpr int scenes = 3;
constexpr int patchSide = 70;
// The cover: from frame coverFrom on for coverFrames frames on the point, then moving away.
constexpr int coverFrom = 50;
// The patch sits on the point up to and including frame coverFrom + coverFrames = 80, and frame 81
// is the first in which it has moved off.
constexpr int coverFrames = 30;
constexpr int sequenceFrames = 200;
constexpr double patchSpeed = 3.0;

// Relies on the stage after Tracking being the Preparation; with any other stage there the
// reference cast throws std::bad_cast.
void removeFilters(Tracking& tracking) {
    Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
    for (int slot = 0; slot < Preparation::slots; ++slot)
        preparation.selectFilter(slot, "No Filter");
}

SyntheticSequence::Path steady() {
    SyntheticSequence::Path path;
    path.velocity = {0.37, 0.21};
    // The loops run t from 0 to sequenceFrames inclusive, which makes 201 frames.
    path.frames = sequenceFrames + 1;
    return path;
}

double distance(const Point2D& p, cv::Point2d truth) {
    return std::hypot(p.getX() - truth.x, p.getY() - truth.y);
}

// Fills a flat grey rectangle around centre, its corner rounded to whole pixels: a 70 px patch
// centred at x = 220.3 starts at 185. Parts outside the frame are clipped by the drawing call, so
// callers may pass centres near or beyond the edge.
void paint(cv::Mat& frame, cv::Point2d centre, cv::Size size) {
    cv::rectangle(frame,
                  cv::Rect(cvRound(centre.x - size.width / 2.0),
                           cvRound(centre.y - size.height / 2.0), size.width, size.height),
                  cv::Scalar::all(128), cv::FILLED);
}

} // namespace

void KeyFrameBench::measure(std::ostream& out) const {
    // The thread count is a setting of the whole process, so it is put back to the library's
    // default (-1) after the last part.
    cv::setNumThreads(1);
    out << "\nKey frame match and lost points (one thread)\n";
    occlusion(out, false);
    occlusion(out, true);
    neverBack(out);
    bar(out, false);
    bar(out, true);
    cost(out);
    searchCost(out);
    cv::setNumThreads(-1);
}

// Each scene passes through three states: before the cover, hidden, and reappeared. The point
// counts as found in the first frame at or after reappearing in which the tracker holds it, so a
// delay of 0 is possible. Squared errors of all scenes are pooled before the root is taken.
void KeyFrameBench::occlusion(std::ostream& out, bool filters) const {
    // The patch leaves along +x: the point's key picture (45 px) is clear of it once the patch's
    // edge is past half the picture's side.
    const cv::Size size(640, 480);
    int worstDelay = 0;
    int missed = 0;
    double errorSum = 0.0;
    int errorCount = 0;
    double worstAfter = 0.0;
    double beforeSum = 0.0;
    int beforeCount = 0;
    for (int scene = 0; scene < scenes; ++scene) {
        SyntheticSequence sequence =
            SyntheticSequence::texture(size, steady(), 0.0, 0x0cc1 + scene);
        const cv::Point2d start(220.3 + 40 * scene, 200.6 + 20 * scene);
        Tracking tracking;
        if (!filters)
            removeFilters(tracking);
        cv::Mat frame;
        int reappeared = -1;
        int found = -1;
        for (int t = 0; t <= sequenceFrames; ++t) {
            sequence.render(t, frame);
            const cv::Point2d truth = sequence.positionOf(start, t);
            if (t >= coverFrom) {
                // At frame 90 the patch has moved (90 - 80) * 3 = 30 px. It starts from where the
                // point was at frame 80, while the point itself drifts on, so the gap between them
                // grows a little slower than 3 px a frame.
                const double away = std::max(0, t - (coverFrom + coverFrames)) * patchSpeed;
                const cv::Point2d at =
                    sequence.positionOf(start, std::min(t, coverFrom + coverFrames)) +
                    cv::Point2d(away, 0.0);
                // Clear of the key picture (half 22 px) and the patch's half.
                if (reappeared < 0 && at.x - patchSide / 2.0 > truth.x + 23)
                    reappeared = t;
                // Once the point has reappeared, painting stops as soon as the patch's left edge
                // is past the frame's right side.
                if (reappeared < 0 || at.x - patchSide / 2.0 < size.width)
                    paint(frame, at, cv::Size(patchSide, patchSide));
            }
            // Copying a cv::Mat shares its pixels, so the clone keeps the image apart from the
            // buffer that is rendered into again on the next turn.
            Image image(frame.clone());
            tracking.process(image);
            if (t == 0) {
                // The point is set only after its frame has gone through the stage. The continue
                // keeps this seeding frame out of the figures.
                tracking.setPoint(Point2D(start.x, start.y));
                continue;
            }
            Point2D p;
            const bool held = tracking.getPoint(p);
            // A point held while still covered does not count, which is why found is tested only
            // after reappeared is set.
            if (reappeared >= 0 && found < 0 && held)
                found = t;
            if (t < coverFrom && held) {
                beforeSum += distance(p, truth) * distance(p, truth);
                ++beforeCount;
            }
            // The frame of the re-acquisition itself is left out; the error counts from the one
            // after it.
            if (found >= 0 && t > found && held) {
                const double e = distance(p, truth);
                errorSum += e * e;
                ++errorCount;
                worstAfter = std::max(worstAfter, e);
            }
        }
        // found is set only once reappeared is, so the difference below is never negative. A scene
        // that never finds its point adds to missed and leaves the worst delay alone.
        if (found < 0)
            ++missed;
        else
            worstDelay = std::max(worstDelay, found - reappeared);
    }
    char line[256];
    // An rms without samples is printed as 0, so the count of missed scenes must be read beside
    // it.
    std::snprintf(
        line, sizeof line,
        "occlusion, %s: found again %d frames after reappearing at worst (%d of %d scenes "
        "never), after it rms %.4f px, max %.4f px; before the cover rms %.4f px\n",
        filters ? "default filters" : "No Filter", worstDelay, missed, scenes,
        errorCount > 0 ? std::sqrt(errorSum / errorCount) : 0.0, worstAfter,
        beforeCount > 0 ? std::sqrt(beforeSum / beforeCount) : 0.0);
    out << line;
}

// The patch follows the true position to the end, so every frame in which the tracker still holds
// a point counts as a false find. Only the default filters are tried.
void KeyFrameBench::neverBack(std::ostream& out) const {
    const cv::Size size(640, 480);
    int falseFinds = 0;
    int frames = 0;
    for (int scene = 0; scene < scenes; ++scene) {
        SyntheticSequence sequence =
            SyntheticSequence::texture(size, steady(), 0.0, 0x0cc5 + scene);
        const cv::Point2d start(220.3 + 40 * scene, 200.6 + 20 * scene);
        Tracking tracking;
        cv::Mat frame;
        for (int t = 0; t <= sequenceFrames; ++t) {
            sequence.render(t, frame);
            if (t >= coverFrom)
                paint(frame, sequence.positionOf(start, t), cv::Size(patchSide, patchSide));
            Image image(frame.clone());
            tracking.process(image);
            if (t == 0)
                tracking.setPoint(Point2D(start.x, start.y));
            Point2D p;
            // The first three covered frames, 50 to 52, are not judged. That leaves 53 to 200, or
            // 148 frames a scene and 444 in all.
            if (t > coverFrom + 2) {
                ++frames;
                if (tracking.getPoint(p))
                    ++falseFinds;
            }
        }
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "never back (patch stays on the point, default filters): %d of %d frames found\n",
                  falseFinds, frames);
    out << line;
}

// Takes the largest error over the frames in which the point is held, which shows how far the
// passing bar pulls it along. Frames reported lost are counted apart and add no error.
void KeyFrameBench::bar(std::ostream& out, bool filters) const {
    // A flat bar 16 px wide, the frame's height, sweeping left to right at 1.5 px a frame.
    const cv::Size size(640, 480);
    double dragged = 0.0;
    int lostFrames = 0;
    int notBack = 0;
    double after = 0.0;
    for (int scene = 0; scene < scenes; ++scene) {
        SyntheticSequence sequence =
            SyntheticSequence::texture(size, steady(), 0.0, 0x0ba1 + scene);
        const cv::Point2d start(220.3 + 40 * scene, 200.6 + 20 * scene);
        Tracking tracking;
        if (!filters)
            removeFilters(tracking);
        cv::Mat frame;
        bool lastHeld = true;
        for (int t = 0; t <= sequenceFrames; ++t) {
            sequence.render(t, frame);
            // The bar's centre starts 120 px left of the point and ends 1.5 * 200 - 120 = 180 px
            // right of the start position, so it has swept past the drifting point before the last
            // frame.
            const double x = start.x - 120 + 1.5 * t;
            // Two pixels more than the frame's height make the bar run from row -1 past the last
            // row, so no textured row stays visible at either end.
            paint(frame, cv::Point2d(x, size.height / 2.0), cv::Size(16, size.height + 2));
            Image image(frame.clone());
            tracking.process(image);
            if (t == 0) {
                tracking.setPoint(Point2D(start.x, start.y));
                continue;
            }
            Point2D p;
            lastHeld = tracking.getPoint(p);
            if (lastHeld) {
                const double e = distance(p, sequence.positionOf(start, t));
                dragged = std::max(dragged, e);
                if (t == sequenceFrames)
                    after = std::max(after, e);
            } else {
                ++lostFrames;
            }
        }
        // lastHeld still has the answer for the final frame here, so a point lost on the way but
        // found by then is not counted.
        if (!lastHeld)
            ++notBack;
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "bar sweep, %s: largest distance while held %.4f px, %d frames lost in %d "
                  "scenes, %d not found again, last frame %.4f px\n",
                  filters ? "default filters" : "No Filter", dragged, lostFrames, scenes, notBack,
                  after);
    out << line;
}

// Compares both ways of matching the key frame on identical frames, rendered beforehand so that
// rendering stays out of the time.
void KeyFrameBench::cost(std::ostream& out) const {
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(1920, 1080)}) {
        SyntheticSequence sequence = SyntheticSequence::texture(size, steady(), 0.0, 0xc057);
        std::vector<cv::Mat> ring(40);
        for (int t = 0; t < 40; ++t)
            sequence.render(t, ring[t]);
        const cv::Point2d start(size.width / 2.0 - 5.3, size.height / 2.0 - 3.6);
        const int frames = 300;
        // Mean time of a frame with a fresh tracker. The first frame and the setting of the point
        // lie before the clock starts, while the copy of each frame into the image is timed along
        // with the processing, equally for both matches.
        const auto perFrame = [&](bool affine) {
            Tracking tracking;
            tracking.setAffineKeyFrameMatch(affine);
            Image image(ring[0].clone());
            tracking.process(image);
            tracking.setPoint(Point2D(start.x, start.y));
            const auto begin = std::chrono::steady_clock::now();
            for (int k = 1; k <= frames; ++k) {
                // Plays the 40 frames forwards and backwards without a jump, with the period 2 *
                // 39 = 78: k = 39 shows frame 39, k = 40 shows 78 - 40 = 38 and k = 78 shows frame
                // 0.
                const int i = k % 78;
                ring[i < 40 ? i : 78 - i].copyTo(image.get());
                tracking.process(image);
            }
            const std::chrono::duration<double, std::milli> spent =
                std::chrono::steady_clock::now() - begin;
            return spent.count() / frames;
        };
        // Index 0 is the translation match, 1 the affine one. Disturbances mostly add time, so the
        // smallest of five rounds is kept, and the two matches take turns so that a slow spell is
        // less likely to hit one alone.
        double best[2] = {1e30, 1e30};
        for (int round = 0; round < 5; ++round)
            for (int affine = 0; affine < 2; ++affine)
                best[affine] = std::min(best[affine], perFrame(affine == 1));
        char line[256];
        // The percentage is the affine match's extra cost: 2.0 ms against 2.2 ms prints +10.0 %.
        std::snprintf(
            line, sizeof line,
            "frame %dx%d, default filters: translation %.3f ms, affine %.3f ms (%+.1f %%)\n",
            size.width, size.height, best[0], best[1], 100.0 * (best[1] / best[0] - 1.0));
        out << line;
    }
}

// Times the same frames twice, once with the point visible throughout and once with it covered
// from frame 5 on. Whether the tracker really lost the point is not checked here.
void KeyFrameBench::searchCost(std::ostream& out) const {
    const cv::Size size(1920, 1080);
    SyntheticSequence sequence = SyntheticSequence::texture(size, steady(), 0.0, 0x5ea7);
    std::vector<cv::Mat> ring(40);
    for (int t = 0; t < 40; ++t)
        sequence.render(t, ring[t]);
    const cv::Point2d start(960.3, 540.6);
    double best[2] = {1e30, 1e30};
    for (int round = 0; round < 3; ++round)
        for (int searching = 0; searching < 2; ++searching) {
            Tracking tracking;
            Image image(ring[0].clone());
            tracking.process(image);
            tracking.setPoint(Point2D(start.x, start.y));
            std::chrono::duration<double, std::milli> spent{0};
            int timed = 0;
            for (int k = 1; k <= 120; ++k) {
                const int i = k % 78;
                // The frame is copied afresh each time, so the patch is painted on the image alone
                // and the shared ring stays unpainted for the other runs.
                ring[i < 40 ? i : 78 - i].copyTo(image.get());
                // The point covered for good from frame 5 on, when searching.
                if (searching && k >= 5)
                    paint(image.get(), sequence.positionOf(start, i < 40 ? i : 78 - i),
                          cv::Size(patchSide, patchSide));
                // The clock starts after copying and painting; unlike in cost, only the processing
                // is timed.
                const auto begin = std::chrono::steady_clock::now();
                tracking.process(image);
                // After the search window has grown to the whole frame.
                if (k >= 20) {
                    spent += std::chrono::steady_clock::now() - begin;
                    ++timed;
                }
            }
            // Frames 20 to 120 are timed, 101 in each run, and the mean is taken over those alone.
            best[searching] = std::min(best[searching], spent.count() / timed);
        }
    char line[256];
    std::snprintf(line, sizeof line,
                  "1920x1080, default filters: frame with its point followed %.3f ms, while the "
                  "lost point is searched in the whole frame %.3f ms\n",
                  best[0], best[1]);
    out << line;
}
