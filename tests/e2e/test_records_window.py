"""The Records window on the bundled sample: the bob is clicked while the pendulum is held, the
sample plays to its end recording every second with View/Records... (Ctrl+R) open, and then
- the table's rows, selected with Ctrl+A and copied with Ctrl+C, are tab-separated text of the
  exported CSV's header and lines, less the time stamp the table does not show;
- "Save Plot..." writes a PNG of the plot's size, which is what the window shows;
- the plot's red curve (x) passes through the bob's true x at every Record's time and reaches
  the true extremes of the swing within a few plot pixels, and the blue one (y) likewise.
The axes are those the plot computes: nice ticks of 1, 2 or 5 times a power of ten at both ends
of the times and of the positions, in a frame 60 px from the left, 16 from the right, 36 from
the top and 40 from the bottom."""

import csv
import math
import os
import re
import subprocess
import sys
import time

from odrel_e2e import (BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, Picture, check, main, read_truth,
                       visible_windows, wait_for, window_name, xdotool)

GEOMETRY = "640x%d+0+0" % (480 + MENU_HEIGHT + BOTTOM_HEIGHT)
FRAMES_PER_SECOND = 25
PLOT_WIDTH, PLOT_HEIGHT = 640, 320
LEFT, RIGHT, TOP, BOTTOM = 60, 16, 36, 40
MOST_TICKS = 8
# Where the Records window's table and its "Save Plot..." button are.
TABLE_CELL = (100, 380)
SAVE_BUTTON = (736, 596)
RECORDS_AT = (480, 412)
RED = (220, 0, 0)
BLUE = (0, 0, 220)
# How far the curve may lie from the truth, in plot pixels: the tracking is within 1 px of the
# truth (about 0.7 plot pixels here) and the line is 2 px wide.
PLOT_TOLERANCE = 3


def nice_step(low, high, most):
    if not high > low:
        low, high = low - 1, high + 1
    rough = (high - low) / (most - 1)
    power = 10 ** math.floor(math.log10(rough))
    for factor in (1, 2, 5, 10):
        step = factor * power
        if math.floor(high / step) - math.ceil(low / step) + 1 <= most:
            return step
    return 20 * power


def axis(low, high):
    """The ends of an axis: the values' range widened to whole ticks."""
    if not high > low:
        low, high = low - 1, high + 1
    step = nice_step(low, high, MOST_TICKS)
    return math.floor(low / step) * step, math.ceil(high / step) * step


def records_window(odrel):
    return next((w for w in odrel.other_windows() if window_name(w) == "Records"), None)


def picture_of_png(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                          check=True).stdout
    return Picture.from_ppm(data)


def rows_of_colour(picture, column, colour):
    """The rows of the pixels of the colour in a column and two neighbours on each side: a
    curve's last point lies at the end of a line, which the window system may end a pixel or
    two short of the point's column."""
    rows = []
    for x in range(column - 2, column + 3):
        rows += [y for y in range(picture.height) if picture.pixel(x, y) == colour]
    return rows


def test(binary, data):
    sample = os.path.join(os.path.dirname(os.path.dirname(binary)), "sample")
    truth = read_truth(os.path.join(sample, "sample-truth.txt"))
    with open(os.path.join(sample, "sample.xml")) as file:
        project, count = re.subn(r"<RecordingFrequency>[^<]*</RecordingFrequency>",
                                 "<RecordingFrequency>1</RecordingFrequency>", file.read())
    check(count == 1, "no recording frequency in the sample's project")
    with Odrel(binary, files={"Odrel.xml": project.encode()},
               arguments=["-geometry", GEOMETRY, os.path.join(sample, "sample.avi")]) as odrel:
        wait_for(lambda: ("Message", "Resolution of image is W x H = 640 x 480 [px]")
                 in odrel.messages(), what="the first frame")
        # The video opens paused on its first frame.
        paused = wait_for(lambda: next((text for name, text in odrel.messages()
                                        if name == "Playback" and "paused" in text), None),
                          what="the pause")
        clicked = int(re.match(r"frame (\d+) ", paused)[1]) - 1
        odrel.click(round(truth[0][0]), round(truth[0][1]))
        # Opened while recording: the window takes the Records as they come.
        odrel.keys("ctrl+r")
        window = wait_for(lambda: records_window(odrel), what="the Records window")
        # Beside the main window's view, clear of the point where the keys are sent.
        xdotool("windowmove", window, *RECORDS_AT)
        wait_for(lambda: "Position: %d,%d" % RECORDS_AT in xdotool("getwindowgeometry", window),
                 what="the Records window moved")
        odrel.keys("space")
        wait_for(lambda: any(name == "Message" and text.startswith("End of the video")
                             for name, text in odrel.messages()),
                 timeout=240, what="the end of the video")
        odrel.keys("ctrl+e")
        odrel.choose_file("Export records", odrel.path("records"))
        exported = odrel.path("records.csv")
        wait_for(lambda: os.path.exists(exported), what="the CSV file")
        with open(exported, newline="") as file:
            lines = file.read().splitlines()
        header = next(csv.reader(lines[:1]))
        lines = lines[1:]
        rows = list(csv.reader(lines))
        check(len(rows) >= 5, "only %d Records" % len(rows))
        left_out = (header.index("time stamp"), header.index("frame"))
        shown = [[field for index, field in enumerate(row) if index not in left_out]
                 for row in [header] + rows]

        # The table's rows, copied, are the CSV's header and lines, tab-separated, without the
        # time stamp and the video's frame number.
        def copied():
            xdotool("mousemove", "--window", window, *TABLE_CELL)
            xdotool("click", 1)
            xdotool("key", "ctrl+a")
            xdotool("key", "ctrl+c")
            result = subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                                    capture_output=True, text=True, timeout=5)
            pasted = list(csv.reader(result.stdout.splitlines(), delimiter="\t"))
            return pasted == shown and result.stdout
        text = wait_for(copied, what="the table's rows copied as the CSV's lines")
        print("the table holds the %d rows of the CSV" % (len(text.splitlines()) - 1))

        xdotool("mousemove", "--window", window, *SAVE_BUTTON)
        xdotool("click", 1)
        plot_file = odrel.path("plot.png")
        odrel.choose_file("Save the plot", plot_file)
        wait_for(lambda: os.path.exists(plot_file), what="the plot's PNG")
        time.sleep(0.2)
        plot = picture_of_png(plot_file)
        shot = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"],
                              capture_output=True, check=True).stdout
        shown = Picture.from_ppm(shot).crop(0, 0, PLOT_WIDTH, PLOT_HEIGHT)
        # Saved, the recording asks nothing at Quit; the Records window goes with the program.
        odrel.keys("ctrl+shift+s")
        project_file = odrel.path("measured.xml")
        odrel.choose_file("Save project file", project_file)
        wait_for(lambda: os.path.exists(project_file), what="the saved project")
        code = odrel.quit()
        check(code == 0, "exit code %d" % code)
        check(odrel.errors() == "", "reports: %r" % odrel.errors())

    check((plot.width, plot.height) == (PLOT_WIDTH, PLOT_HEIGHT),
          "the PNG is %d x %d" % (plot.width, plot.height))
    difference = plot.mean_difference(shown)
    check(difference < 1.0, "the PNG differs from the window's plot by %.2f" % difference)

    seconds = [float(row[3]) for row in rows]
    xs = [float(row[4]) for row in rows]
    ys = [float(row[5]) for row in rows]
    t0, t1 = axis(min(seconds), max(seconds))
    v0, v1 = axis(min(xs + ys), max(xs + ys))
    width, height = PLOT_WIDTH - LEFT - RIGHT, PLOT_HEIGHT - TOP - BOTTOM

    def column(t):
        return LEFT + (t - t0) / (t1 - t0) * width

    def row(v):
        return TOP + height - (v - v0) / (v1 - v0) * height

    # Each Record's frame: the clicked one and the whole frames of its time after it.
    frames = [clicked + round(t * FRAMES_PER_SECOND) for t in seconds]
    check(frames[-1] < len(truth), "a Record after the last frame: %s" % frames)
    for colour, name, coordinate in ((RED, "x", 0), (BLUE, "y", 1)):
        offsets = []
        for t, frame in zip(seconds, frames):
            expected = row(truth[frame][coordinate])
            found = rows_of_colour(plot, round(column(t)), colour)
            check(found, "no %s curve at %.2f s (column %d)" % (name, t, round(column(t))))
            offsets.append(min(abs(y - expected) for y in found))
        check(max(offsets) <= PLOT_TOLERANCE, "the %s curve lies %s plot pixels off the truth"
              % (name, ["%.1f" % d for d in offsets]))
        # The curve's extremes are the truth's at the Records' frames.
        # Inside the plot's area: the legend above it has a swatch of the colour.
        curve = [y for x in range(LEFT, LEFT + width + 1)
                 for y in rows_of_colour(plot, x, colour) if TOP <= y <= TOP + height]
        values = [truth[frame][coordinate] for frame in frames]
        top, bottom = row(max(values)), row(min(values))
        check(abs(min(curve) - top) <= PLOT_TOLERANCE and
              abs(max(curve) - bottom) <= PLOT_TOLERANCE,
              "the %s curve spans rows %d to %d, the truth %.1f to %.1f"
              % (name, min(curve), max(curve), top, bottom))
        print("%s: the curve is at most %.1f plot pixels off the truth at %d Records; rows %d "
              "to %d against %.1f to %.1f" % (name, max(offsets), len(frames), min(curve),
                                              max(curve), top, bottom))
    # The curve is the swing, not a still point.
    check(max(xs) - min(xs) > 50, "the recorded x barely moves: %s" % xs)


if __name__ == "__main__":
    sys.exit(main(test))
