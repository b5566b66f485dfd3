"""The bundled sample measured end to end, as ./scripts/run shows it: odrel starts with the
sample video on the command line in a directory whose default project is the sample's (it
records twice a second of the video's time), the bob is clicked at its first position while the pendulum is still
held, the video plays to its end, the project is saved and the Records are exported as CSV.
The recorded points must follow the true path that the sample generator wrote, and the CSV rows
must be the saved Records.

The sample is taken from the build directory of the program (build/sample)."""

import csv
import math
import os
import sys
import time
import xml.etree.ElementTree as ElementTree

from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, main, read_truth, wait_for

# The view is as large as the sample's frames, so a click lands on the pixel under it.
GEOMETRY = "640x%d+0+0" % (480 + MENU_HEIGHT + BOTTOM_HEIGHT)
FRAMES_PER_SECOND = 25
# Largest distance in pixels between a recorded point and the true path. Measured on the sample
# in the normal and the sanitizer build: 0.54 to 0.62 px. Most of it is the seed: the clicked
# pixel lies 0.54 px from the bob's true centre; with that offset taken away the recorded points
# are at most 0.04 to 0.09 px off (DRIFT). The limits leave room for other builds of the
# libraries.
TOLERANCE = 1.0
DRIFT = 0.4
# The scale of a new project: 120 length units for 1600 pixels.
UNITS_PER_PIXEL = 120.0 / 1600.0
HEADER = ["series", "record", "time stamp", "time [s]", "x [px]", "y [px]",
          "distance [length unit]", "frame"]



def match_in_order(points, truth):
    """Matches every point to a frame of the true path, the frames increasing strictly from point
    to point (Records are taken in playing order, at most one per frame), so that the largest
    distance is as small as it can be. Returns that distance and the frame index of each point."""
    n = len(truth)
    distance = [[math.dist(p, t) for t in truth] for p in points]
    best = distance[0][:]
    previous = []
    for row in distance[1:]:
        new_best, came_from = [math.inf] * n, [None] * n
        lowest, lowest_at = math.inf, None
        for f in range(1, n):
            if best[f - 1] < lowest:
                lowest, lowest_at = best[f - 1], f - 1
            new_best[f], came_from[f] = max(row[f], lowest), lowest_at
        best = new_best
        previous.append(came_from)
    frame = min(range(n), key=lambda f: best[f])
    largest = best[frame]
    frames = [frame]
    for came_from in reversed(previous):
        frames.append(came_from[frames[-1]])
    return largest, frames[::-1]


def saved_records(path):
    """(time stamp, x, y) of every Record of every saved series of an XML project."""
    records = ElementTree.parse(path).getroot().find(".//Records")
    check(records is not None, "no Records in the saved project")
    series = []
    for items in records.findall("item"):
        entries = []
        for record in items.findall("item"):
            # The point's position is its last two numbers: "Vector" holds x and y.
            numbers = [float(e.text) for e in record.find("Point").iter()
                       if e.text and e.text.strip() and len(e) == 0]
            entries.append((record.find("TimeStamp").text, numbers[-2], numbers[-1]))
        series.append(entries)
    return series


def test(binary, data):
    sample = os.path.join(os.path.dirname(os.path.dirname(binary)), "sample")
    truth = read_truth(os.path.join(sample, "sample-truth.txt"))
    held = next(i for i, point in enumerate(truth) if point != truth[0])

    with open(os.path.join(sample, "sample.xml"), "rb") as file:
        sample_project = file.read()
    with Odrel(binary, files={"Odrel.xml": sample_project},
               arguments=["-geometry", GEOMETRY, os.path.join(sample, "sample.avi")]) as odrel:
        started = time.monotonic()
        # The first frame has been processed when the Output reports its size.
        wait_for(lambda: ("Message", "Resolution of image is W x H = 640 x 480 [px]")
                 in odrel.messages(), what="the first frame")
        x0, y0 = round(truth[0][0]), round(truth[0][1])
        odrel.click(x0, y0)
        # The video opens paused on its first frame; Space plays it. A click after the release
        # would start the series off the bob: the path checks below fail then, and this says why.
        odrel.keys("space")
        print("the bob was clicked and the video played %.1f s after the start; it is held for "
              "%.1f s" % (time.monotonic() - started, held / FRAMES_PER_SECOND))

        # Slow builds play slower: no frame is left out.
        ended = wait_for(lambda: next((text for name, text in odrel.messages()
                                       if name == "Message" and text.startswith("End of")), None),
                         timeout=240, what="the end of the video")
        check(ended == "End of the video after %d frames" % len(truth), ended)

        project = odrel.path("measured.xml")
        odrel.keys("ctrl+shift+s")
        odrel.choose_file("Save project file", project)
        wait_for(lambda: os.path.exists(project), what="the saved project")
        odrel.keys("ctrl+e")
        odrel.choose_file("Export records", odrel.path("records"))
        exported = odrel.path("records.csv")
        wait_for(lambda: os.path.exists(exported), what="the CSV file")
        with open(exported, newline="") as file:
            rows = list(csv.reader(file))
        offsets = [text for name, text in odrel.messages() if name == "Offset"]
        saved = saved_records(project)
        # Saving closed the series: nothing is left to save, and Quit asks nothing.
        code = odrel.quit()
        check(code == 0, "exit code %d" % code)
        check(odrel.errors() == "", "reports: %r" % odrel.errors())

    check(rows[0] == HEADER, "CSV header %r" % rows[0])
    rows = rows[1:]
    check(len(rows) >= 5, "only %d Records" % len(rows))
    check([row[0] for row in rows] == ["1"] * len(rows), "more than one series")
    check([row[1] for row in rows] == [str(i) for i in range(1, len(rows) + 1)],
          "Records not numbered in order")
    numbers = [int(row[7]) for row in rows]
    check(all(a < b for a, b in zip(numbers, numbers[1:])) and numbers[0] >= 1,
          "the Records' frames %s do not increase from 1" % numbers)
    points = [(float(row[4]), float(row[5])) for row in rows]
    check(points[0] == (x0, y0), "the series starts at %s, not at the clicked pixel"
          % (points[0],))

    largest, frames = match_in_order(points, truth)
    # The same without the seed's offset from the true centre: what the tracking adds.
    dx, dy = x0 - truth[0][0], y0 - truth[0][1]
    drift, _ = match_in_order(points, [(x + dx, y + dy) for x, y in truth])
    print("%d Records at frames %s; largest distance from the true path %.3f px, %.3f px "
          "without the seed's offset" % (len(points), [f + 1 for f in frames], largest, drift))
    for p, f in zip(points, frames):
        print("  %s frame %d truth %s dist %.3f" % (p, f + 1, truth[f], math.dist(p, truth[f])))
    check(largest <= TOLERANCE, "the recorded points are %.3f px off the true path" % largest)
    check(drift <= DRIFT, "the tracking drifted %.3f px from the true path" % drift)
    # Records followed the swing to its end: one per frame in which the bob moved.
    check(frames[-1] >= len(truth) - 2 * FRAMES_PER_SECOND,
          "the last Record is at frame %d of %d" % (frames[-1] + 1, len(truth)))

    stamps = [row[2] for row in rows]
    check(stamps == sorted(set(stamps)), "time stamps repeat or go back: %s" % stamps)
    # The times are the frames' media times: whole frames of 1/25 s after the clicked frame, the
    # sample's project recording every frame (25 Hz) in which the bob moved: once it swings,
    # Records follow one another frame by frame.
    seconds = [float(row[3]) for row in rows]
    check(seconds[0] == 0 and seconds == sorted(set(seconds)), "times %s" % seconds)
    for t in seconds:
        check(abs(t * FRAMES_PER_SECOND - round(t * FRAMES_PER_SECOND)) < 1e-6,
              "time %r is no whole frame" % t)
    check(all(b - a >= 1 / FRAMES_PER_SECOND - 1e-6 for a, b in zip(seconds, seconds[1:])),
          "Records less than a frame apart: %s" % seconds)
    swinging = [b - a for a, b in zip(seconds, seconds[1:]) if a >= seconds[-1] - 4]
    check(swinging and max(swinging) <= 1 / FRAMES_PER_SECOND + 1e-6,
          "the swing's last 4 s are not recorded frame by frame: %s" % seconds)
    # The CSV's four decimals: the distance is off by at most half a ten-thousandth, and the two
    # points it is recomputed from by at most half a ten-thousandth of a pixel in x and in y each.
    rounding = 0.5e-4 + 2 * math.hypot(0.5e-4, 0.5e-4) * UNITS_PER_PIXEL + 1e-12
    for row, point in zip(rows, points):
        distance = math.dist(point, points[0]) * UNITS_PER_PIXEL
        check(abs(float(row[6]) - distance) <= rounding,
              "distance %s, expected %r" % (row[6], distance))
    check(len(offsets) == len(rows) - 1,
          "%d Offset reports for %d Records" % (len(offsets), len(rows)))

    check(len(saved) == 1, "%d series saved" % len(saved))
    check([stamp for stamp, x, y in saved[0]] == stamps, "the saved time stamps differ")
    for (stamp, x, y), (cx, cy) in zip(saved[0], points):
        # The export's four decimals of the saved points.
        check(abs(x - cx) <= 0.5e-4 + 1e-12 and abs(y - cy) <= 0.5e-4 + 1e-12,
              "%s: saved (%r, %r), exported (%r, %r)" % (stamp, x, y, cx, cy))
    print("the CSV rows are the %d saved Records" % len(saved[0]))


if __name__ == "__main__":
    sys.exit(main(test))
