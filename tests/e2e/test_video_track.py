"""A video's Records as a track that the user goes back over and corrects, with the keys and the
mouse: a numbered picture sequence of one moving mark opens paused on its first picture, a click
picks the mark, the Right arrow steps twice, Space plays to the end (as fast as possible), the
Left arrow steps back to picture 6, a drag puts the point 12 pixels to the right of the mark, and
Space plays on to the end: tracking goes on from the dragged point. The exported CSV has one row
per picture with its frame number, the true positions up to picture 5, the dragged one on 6 and
the shifted track after it. Ctrl+Z then takes the second run back: exported again, pictures 7
to 12 hold the true positions once more and picture 6 keeps the dragged point."""

import csv
import math
import os
import sys
import tempfile
import time

from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, main, recording_every_frame, \
    wait_for

WIDTH, HEIGHT = 640, 480
GEOMETRY = "%dx%d+0+0" % (WIDTH, HEIGHT + MENU_HEIGHT + BOTTOM_HEIGHT)
PICTURES = 12
SIDE = 64
START, MOTION = (200, 240), (2, 1)
SHIFT = 12
DRAGGED_PICTURE = 6
TOLERANCE = 1.0


def centre(index):
    return START[0] + MOTION[0] * index, START[1] + MOTION[1] * index


def write_sequence(directory):
    """The mark, a textured square that moves with its texture, on a flat grey ground."""
    rows = []
    for v in range(SIDE):
        row = bytearray()
        for u in range(SIDE):
            value = 128 + 60 * math.sin(u * 0.31 + v * 0.07) * math.cos(v * 0.23 - u * 0.05) \
                + 45 * math.sin(u * 0.097 - v * 0.141)
            level = max(0, min(255, int(value)))
            row += bytes((level, level, level))
        rows.append(row)
    for index in range(PICTURES):
        picture = bytearray(bytes((100, 100, 100)) * (WIDTH * HEIGHT))
        cx, cy = centre(index)
        left, top = cx - SIDE // 2, cy - SIDE // 2
        for v in range(SIDE):
            start = ((top + v) * WIDTH + left) * 3
            picture[start:start + SIDE * 3] = rows[v]
        with open(os.path.join(directory, "mark_%06d.ppm" % (index + 1)), "wb") as file:
            file.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT))
            file.write(picture)
    return os.path.join(directory, "mark_000001.ppm")


def statuses(odrel):
    return [text for name, text in odrel.messages() if name == "Playback"]


def wait_for_status(odrel, start, what, count=1):
    wait_for(lambda: sum(1 for text in statuses(odrel) if text.startswith(start)) >= count,
             timeout=30, what=what)


def export(odrel, name):
    odrel.keys("ctrl+e")
    odrel.choose_file("Export records", odrel.path(name))
    exported = odrel.path(name + ".csv")
    wait_for(lambda: os.path.exists(exported), what="the CSV file " + name)
    with open(exported, newline="", encoding="utf-8") as file:
        rows = list(csv.reader(file))
    header, rows = rows[0], rows[1:]
    for column in ("frame", "x [px]", "y [px]"):
        check(column in header, "no column %r in %s" % (column, header))
    frames = [int(row[header.index("frame")]) for row in rows]
    check(frames == list(range(1, PICTURES + 1)), "the rows' frames: %s" % frames)
    return [(float(row[header.index("x [px]")]), float(row[header.index("y [px]")]))
            for row in rows]


def check_track(points, shifted_after):
    for index, (x, y) in enumerate(points):
        number = index + 1
        truth = centre(index)
        if number == DRAGGED_PICTURE:
            check((x, y) == (truth[0] + SHIFT, truth[1]),
                  "frame %d at (%.2f, %.2f), dragged to %s" % (number, x, y,
                                                               (truth[0] + SHIFT, truth[1])))
            continue
        if shifted_after and number > DRAGGED_PICTURE:
            truth = (truth[0] + SHIFT, truth[1])
        check(math.hypot(x - truth[0], y - truth[1]) <= TOLERANCE,
              "frame %d at (%.2f, %.2f), truly at %s" % (number, x, y, truth))


def test(binary, data):
    sample = os.path.join(os.path.dirname(os.path.dirname(binary)), "sample")
    project = recording_every_frame(os.path.join(sample, "sample.xml"))
    with tempfile.TemporaryDirectory() as scratch:
        first = write_sequence(scratch)
        with Odrel(binary, files={"Odrel.xml": project.encode()},
                   arguments=["-geometry", GEOMETRY, first]) as odrel:
            wait_for_status(odrel, "frame 1 / %d" % PICTURES, "the first picture")
            odrel.click(*centre(0))
            time.sleep(0.5)
            odrel.keys("Right", "Right")
            wait_for_status(odrel, "frame 3 / %d" % PICTURES, "the third picture")
            odrel.keys("ctrl+f", "space")
            wait_for(lambda: any(text.endswith("end of the video") for text in statuses(odrel)),
                     timeout=30, what="the end of the sequence")
            odrel.keys(*["Left"] * (PICTURES - DRAGGED_PICTURE))
            wait_for_status(odrel, "frame %d / %d" % (DRAGGED_PICTURE, PICTURES),
                            "the picture stepped back to")
            time.sleep(0.5)
            x, y = centre(DRAGGED_PICTURE - 1)
            odrel.drag(x, y, x + SHIFT, y)
            wait_for(lambda: any(name == "Message" and text.startswith("Points - P1 moved to")
                                 for name, text in odrel.messages()), what="the drag")
            odrel.keys("space")
            wait_for(lambda: sum(1 for text in statuses(odrel)
                                 if text.endswith("end of the video")) >= 2,
                     timeout=30, what="the second end of the sequence")
            check_track(export(odrel, "dragged"), True)
            odrel.keys("ctrl+z")
            wait_for(lambda: ("Message", "Points - track change undone") in odrel.messages(),
                     what="the undo")
            check_track(export(odrel, "undone"), False)
            code = odrel.quit(discard=True)
            check(code == 0, "exit code %d" % code)
            check(odrel.errors() == "", "reports: %r" % odrel.errors())


if __name__ == "__main__":
    sys.exit(main(test))
