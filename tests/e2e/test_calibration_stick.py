"""The calibration dialog in the real program: on a generated picture sequence with a stick 200
pixels long, Pick Stick and two clicks on its ends with its length typed (100) set the scale, Pick
Origin and a click on its left end the origin, the unit typed "cm" names the world's unit; a point
then clicked 100 pixels right of and 30 below the origin is exported at (50, 15) cm in the CSV's
world columns."""

import csv
import os
import random
import sys
import time

from odrel_e2e import Odrel, check, main, placement, view_position, wait_for, window_name, xdotool

WIDTH, HEIGHT = 320, 240
STICK = ((50, 120), (250, 120))
POINT = (150, 150)
# The sequence plays at one picture a second and the recording takes a Record every 30 s: 32
# pictures give the series in progress the two Records it is exported with.
PICTURES = 32


def stick_picture():
    """A PPM picture: grey noise that the tracking can hold on to, and a black stick 3 pixels
    thick."""
    noise = random.Random(11)
    pixels = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            on_stick = abs(y - STICK[0][1]) <= 1 and STICK[0][0] <= x <= STICK[1][0]
            value = 0 if on_stick else noise.randrange(60, 220)
            pixels += bytes((value, value, value))
    return b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + bytes(pixels)


def type_into(window, x, y, text):
    """Clicks the dialog's input at (x, y), replaces its text and leaves it with Tab."""
    xdotool("mousemove", "--window", window, x, y)
    xdotool("click", 1)
    xdotool("key", "ctrl+a")
    xdotool("type", text)
    xdotool("key", "Tab")
    time.sleep(0.2)


def click_view(odrel, point):
    """Clicks the view once the pointer has been over it a moment: coming from the dialog, a
    click sent at once can reach the view before the toolkit knows the pointer is there."""
    odrel.point_at_view(*point)
    time.sleep(0.3)
    xdotool("click", 1)
    time.sleep(0.3)


def press(window, x, y):
    xdotool("mousemove", "--window", window, x, y)
    xdotool("click", 1)
    time.sleep(0.2)


def test(binary, data):
    picture = stick_picture()
    files = {"stick_%06d.ppm" % (index + 1): picture for index in range(PICTURES)}
    with Odrel(binary, files=files, arguments=["stick_000001.ppm"]) as odrel:
        wait_for(lambda: any(name == "Playback" and "paused" in text
                             for name, text in odrel.messages()), what="the first picture")
        part = (0, 0, WIDTH, HEIGHT)
        area = placement(WIDTH, HEIGHT, 640, 456)

        odrel.menu("s", "c")
        dialog = wait_for(lambda: next((w for w in odrel.other_windows()
                                        if window_name(w) == "Calibration Setup"), None),
                          what="the calibration dialog")
        # Without a window manager the dialog opens over the main window's corner: it is moved
        # beside it, off the picture.
        xdotool("windowmove", dialog, 700, 0)
        wait_for(lambda: "Position: 700," in xdotool("getwindowgeometry", dialog),
                 what="the dialog beside the main window")
        # The value column starts at 158 of the 480 wide dialog; one row is 24 high: Unit,
        # Y axis points up, Origin, Pick Origin, X axis angle, Pick Axis, Stick length, the
        # stick's axis, Pick Stick, ...
        column = 300
        press(dialog, column, 8 * 24 + 12)
        for end in STICK:
            click_view(odrel, view_position(end, part, area))
        # The stick is drawn over the picture while the dialog is open (yellow).
        middle = view_position((150, 120), part, area)
        def yellow():
            r, g, b = odrel.view().pixel(*middle)
            return r > 120 and g > 120 and b < 60
        wait_for(yellow, what="the stick drawn")
        type_into(dialog, column, 6 * 24 + 12, "100")
        press(dialog, column, 3 * 24 + 12)
        click_view(odrel, view_position(STICK[0], part, area))
        type_into(dialog, column, 12, "cm")
        # The dialog applies half a second after the last change.
        time.sleep(1.0)
        xdotool("mousemove", "--window", dialog, 20, 20)
        xdotool("key", "Escape")
        wait_for(lambda: dialog not in odrel.other_windows(), what="the dialog to close")

        # No point was followed by the clicks that went to the dialog: this one is P1, followed
        # through the sequence played as fast as possible.
        click_view(odrel, view_position(POINT, part, area))
        odrel.keys("ctrl+f", "space")
        wait_for(lambda: any(name == "Message" and text.startswith("End of the video")
                             for name, text in odrel.messages()),
                 timeout=60, what="the end of the sequence")
        odrel.keys("ctrl+e")
        odrel.choose_file("Export records", odrel.path("records"))
        exported = odrel.path("records.csv")
        wait_for(lambda: os.path.exists(exported), what="the CSV file")
        with open(exported, newline="", encoding="utf-8") as file:
            rows = list(csv.reader(file))
        header = rows[0]
        check("P1 x [cm]" in header and "P1 y [cm]" in header, "the header: %r" % header)
        check(len(rows) >= 3, "fewer than two Records: %r" % rows)
        # 100 pixels right of and 30 below the origin, at 100 cm for 200 pixels, in every Record
        # of the still point.
        for row in rows[1:]:
            record = dict(zip(header, row))
            x, y = float(record["P1 x [cm]"]), float(record["P1 y [cm]"])
            check(abs(x - 50.0) < 0.05 and abs(y - 15.0) < 0.05,
                  "P1 at (%s, %s) cm, wanted (50, 15)" % (x, y))
        first = dict(zip(header, rows[1]))
        check(float(first["P1 x [px]"]) == POINT[0], "P1 x in pixels: %r" % first)
        check(odrel.quit(discard=True) == 0, "exit code after Quit")
        check(odrel.errors() == "", "reports: %r" % odrel.errors())


if __name__ == "__main__":
    sys.exit(main(test))
