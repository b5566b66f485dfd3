"""The lens calibrated in the window, as a user does it, and a distance measured through it.

The scene (odrel_lens_scene) is seen through a known distorted lens: a video of a printed
chessboard, and a numbered sequence of eight pictures of a tilted plane with two marks near its
left and right edges, where the lens bends most, sliding along the plane. The project the test
writes measures on that plane: its perspective from a rectangle set as seen, the P1-P2 distance,
every frame recorded. The first picture is opened, the marks are clicked and the sequence is
played; Setup/Calibrate Camera... first refuses a picture as the board (its message, nothing
stored), then calibrates the board's video, and Use puts the lens in the project. Every Record
of the CSV exported before the lens is off the true distance between its points by
millimetres; every Record of the one exported after meets it within what the calibration
promises: every position within 0.3 px of where the true lens puts it (ChessboardCalibrationTest),
so each end of the distance within 0.3 px times the plane's millimetres per pixel. Quitting then
asks to save, and the saved project holds the lens.
"""

import csv
import math
import os
import re
import subprocess
import sys
import tempfile
import time

from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, main, wait_for, window_name, \
    xdotool

WIDTH, HEIGHT = 640, 480
PICTURES = 8
GEOMETRY = "%dx%d+0+0" % (WIDTH, HEIGHT + MENU_HEIGHT + BOTTOM_HEIGHT)
# The calibration's promise for a position.
LENS_PIXELS = 0.3
# The window's buttons (480 wide; the value column starts at 158 and is 321 wide; rows of 24).
CHOOSE = (434, 12)
CALIBRATE = (318, 108)
USE = (238, 532)
DIALOG = "Camera Calibration"


def scene(directory):
    output = subprocess.run([os.environ["ODREL_LENS_SCENE"], directory], capture_output=True,
                            text=True, check=True).stdout
    marks = [tuple(int(v) for v in line.split()[1:]) for line in output.splitlines()
             if line.startswith("mark ")]
    distance = float(next(line.split()[1] for line in output.splitlines()
                          if line.startswith("distance ")))
    check(len(marks) == 2, "the scene's marks: %r" % output)
    return marks, distance


def shift_click(odrel, x, y):
    odrel.point_at_view(x, y)
    xdotool("keydown", "shift")
    xdotool("click", 1)
    xdotool("keyup", "shift")


def export(odrel, name):
    """The exported CSV's Records as {column: text}, in their order."""
    odrel.keys("ctrl+e")
    odrel.choose_file("Export records", odrel.path(name))
    path = odrel.path(name + ".csv")
    wait_for(lambda: os.path.exists(path), what="the CSV file " + name)
    with open(path, newline="", encoding="utf-8") as file:
        rows = list(csv.reader(file))
    check(len(rows) >= 1 + PICTURES, "the CSV %s holds %d Records" % (name, len(rows) - 1))
    return [dict(zip(rows[0], row)) for row in rows[1:]]


def positions(row):
    return [(float(row["P%d x [px]" % n]), float(row["P%d y [px]" % n])) for n in (1, 2)]


def true_distances(rows):
    """The true distance on the plane between the points each Record holds."""
    text = "".join("%.9f %.9f\n" % p for row in rows for p in positions(row))
    output = subprocess.run([os.environ["ODREL_LENS_SCENE"], "--plane"], input=text,
                            capture_output=True, text=True, check=True).stdout
    plane = [tuple(float(v) for v in line.split()) for line in output.splitlines()]
    return [math.dist(plane[2 * i], plane[2 * i + 1]) for i in range(len(rows))]


def press(dialog, position):
    xdotool("mousemove", "--window", dialog, *position)
    time.sleep(0.1)
    xdotool("click", 1)


def calibrate(odrel, dialog, views):
    """Chooses the views and presses Calibrate; the outcome's "Message"."""
    press(dialog, CHOOSE)
    odrel.choose_file("Choose the chessboard's views", views)
    count = len(odrel.messages())
    press(dialog, CALIBRATE)
    return wait_for(lambda: next((text for name, text in odrel.messages()[count:]
                                  if name == "Message" and text.startswith(DIALOG)), None),
                    timeout=60, what="the calibration of " + views)


def test(binary, data):
    with tempfile.TemporaryDirectory() as scratch:
        marks, truth = scene(scratch)
        with open(os.path.join(scratch, "Odrel.xml"), "rb") as file:
            project = file.read()
        first = os.path.join(scratch, "marks_000001.png")
        with Odrel(binary, files={"Odrel.xml": project},
                   arguments=["-geometry", GEOMETRY, first]) as odrel:
            wait_for(lambda: any(name == "Playback" and "paused" in text
                                 for name, text in odrel.messages()), what="the first picture")
            odrel.click(*marks[0])
            wait_for(lambda: ("Message", "A new Origin was set") in odrel.messages(),
                     what="the first point")
            shift_click(odrel, *marks[1])
            # The project measures in the world, so the message gives the point in its unit.
            wait_for(lambda: any(name == "Message" and text.startswith("Points - P2 added at (")
                                 for name, text in odrel.messages()), what="the second point")
            odrel.keys("space")
            wait_for(lambda: any(name == "Playback" and text.endswith("end of the video")
                                 for name, text in odrel.messages()), timeout=30,
                     what="the end of the pictures")
            before = export(odrel, "before")
            check(positions(before[0]) == [tuple(map(float, m)) for m in marks],
                  "the first Record's points %s, the marks at %s" % (positions(before[0]), marks))
            truths = true_distances(before)
            # The points followed stay on the marks: their true distance is the marks'.
            check(all(abs(t - truth) < 1.0 for t in truths),
                  "the points' true distances %s, the marks' %.3f" % (truths, truth))
            pixels = float(before[0]["P1-P2 distance [px]"])
            # The plane's millimetres per pixel along the line, near enough for the tolerance.
            tolerance = 2 * LENS_PIXELS * truth / pixels
            uncorrected = [float(row["P1-P2 distance [length unit]"]) for row in before]
            # Saved with the Records and no lens, so that only the lens can be unsaved later.
            started = os.stat(odrel.path("Odrel.xml")).st_mtime_ns
            odrel.keys("ctrl+s")
            wait_for(lambda: os.stat(odrel.path("Odrel.xml")).st_mtime_ns != started,
                     what="the first save")

            odrel.menu("s", "a")
            dialog = wait_for(lambda: next((w for w in odrel.other_windows()
                                            if window_name(w) == DIALOG), None),
                              what="the camera calibration window")
            refused = calibrate(odrel, dialog, first)
            check(refused == DIALOG + " - ChessboardCalibration - No board found in the 1 pictures",
                  "the picture as a board: %r" % refused)
            check(odrel.alive(), "the program ended on a picture without a board")
            done = calibrate(odrel, dialog, os.path.join(scratch, "board.avi"))
            found = re.search(r"reprojection RMS ([0-9.]+) px, views used (\d+), skipped (\d+)",
                              done)
            check(found, "the calibration: %r" % done)
            rms, used = float(found.group(1)), int(found.group(2))
            check(rms <= 0.2 and used >= 15, "the calibration: %r" % done)
            press(dialog, USE)
            wait_for(lambda: dialog not in odrel.other_windows(), what="the window to close")

            after = export(odrel, "after")
            check(len(after) == len(before), "%d Records after the lens, %d before"
                  % (len(after), len(before)))
            corrected = [float(row["P1-P2 distance [length unit]"]) for row in after]
            worst = max(abs(c - t) for c, t in zip(corrected, truths))
            print("true distance %.3f mm over %.1f px; calibration RMS %.4f px from %d views; "
                  "without the lens off by %.3f mm at most, with it %.4f mm at most (tolerance "
                  "%.3f mm)" % (truth, pixels, rms, used,
                                max(abs(u - t) for u, t in zip(uncorrected, truths)), worst,
                                tolerance))
            for index, (u, c, t) in enumerate(zip(uncorrected, corrected, truths)):
                check(abs(u - t) > 5 * tolerance,
                      "Record %d without the lens %.3f mm, truly %.3f: the scene shows no lens"
                      % (index, u, t))
                check(abs(c - t) <= tolerance, "Record %d with the lens %.3f mm, truly %.3f "
                      "(tolerance %.3f)" % (index, c, t, tolerance))
            check("P1 x [length unit]" in after[0], "no world columns: %s" % sorted(after[0]))

            # The lens is unsaved: quitting asks, and Save stores it.
            odrel.menu("f", "q")
            odrel.answer_question("Return")
            code = odrel.process.wait(10)
            check(code == 0, "exit code %d" % code)
            with open(odrel.path("Odrel.xml"), "rb") as file:
                saved = file.read()
            check(b"<HasLens>1</HasLens>" in saved, "the saved project holds no lens")
            check(odrel.errors() == "", "reports: %r" % odrel.errors())


if __name__ == "__main__":
    sys.exit(main(test))
