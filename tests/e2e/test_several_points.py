"""Three marks followed at once through a numbered picture sequence, as a user does it: the
sequence is paused on its first picture, the first mark is clicked and the other two are added
with Shift+click; Setup/Measures... adds the P1-P2 distance and the P1-P2-P3 angle; the sequence
is played to its end and the project saved. The saved project's Records hold all three points
in every Record, each within a pixel of where its mark truly was, and the view shows the
measures drawn in yellow. The exported CSV has the columns of all three points and of both
measures, in one row per Record, within tolerance of the truth."""

import csv

import math
import os
import sys
import tempfile
import time
from xml.etree import ElementTree

from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, main, recording_every_frame, \
    wait_for, window_name, xdotool

WIDTH, HEIGHT = 640, 480
GEOMETRY = "%dx%d+0+0" % (WIDTH, HEIGHT + MENU_HEIGHT + BOTTOM_HEIGHT)
PICTURES = 12
SIDE = 64       # each mark is a textured square of this side on a flat grey ground
# Where each mark's centre starts and how far it moves a picture.
MARKS = [((160, 320), (2, 0)), ((320, 160), (0, 2)), ((480, 320), (-1, -2))]
TOLERANCE = 1.0


def centre(mark, index):
    (x, y), (dx, dy) = MARKS[mark]
    return x + dx * index, y + dy * index


def mark_row(mark, v):
    """One row of a mark's own texture, which moves with it."""
    row = bytearray()
    for u in range(SIDE):
        value = 128 + 60 * math.sin(u * 0.31 + v * 0.07 + mark) * math.cos(v * 0.23 - u * 0.05) \
            + 45 * math.sin(u * 0.097 - v * 0.141 + 2 * mark)
        level = max(0, min(255, int(value)))
        row += bytes((level, level, level))
    return row


def write_sequence(directory):
    rows = [[mark_row(mark, v) for v in range(SIDE)] for mark in range(len(MARKS))]
    names = []
    for index in range(PICTURES):
        picture = bytearray(bytes((100, 100, 100)) * (WIDTH * HEIGHT))
        for mark in range(len(MARKS)):
            cx, cy = centre(mark, index)
            left, top = cx - SIDE // 2, cy - SIDE // 2
            for v in range(SIDE):
                start = ((top + v) * WIDTH + left) * 3
                picture[start:start + SIDE * 3] = rows[mark][v]
        name = os.path.join(directory, "marks_%06d.ppm" % (index + 1))
        with open(name, "wb") as file:
            file.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT))
            file.write(picture)
        names.append(name)
    return names[0]


def pictures_shown(odrel):
    return sum(1 for name, text in odrel.messages()
               if name == "Message" and text.startswith("Resolution"))


def shift_click(odrel, x, y):
    odrel.point_at_view(x, y)
    xdotool("keydown", "shift")
    xdotool("click", 1)
    xdotool("keyup", "shift")


def add_measures(odrel):
    """Setup/Measures...: Add (the P1-P2 distance the window offers first), then the angle kind
    (Down twice in the kind's list) and Add again (P1-P2-P3), then OK."""
    odrel.menu("s", "m")
    dialog = wait_for(lambda: next((w for w in odrel.other_windows()
                                    if window_name(w) == "Measures"), None),
                      what="the Measures window")
    # The window's rows, 24 pixels high, from the top: the list (6 rows) and Remove, a gap of 8,
    # Kind, three points, the gauge length and Add, a gap, four rows, a gap, the message (2
    # rows), OK and Cancel; the fields start a third of the 480 pixels in.
    row, gap = 24, 8
    x = 158 + 321 // 2
    kind_y = 7 * row + gap + row // 2
    add_y = kind_y + 5 * row
    ok_x = 158 + 321 // 4
    ok_y = add_y + row + gap + 4 * row + gap + 2 * row
    xdotool("mousemove", "--window", dialog, x, add_y)
    xdotool("click", 1)
    xdotool("mousemove", "--window", dialog, x, kind_y)
    xdotool("click", 1)
    time.sleep(0.5)
    for key in ("Down", "Down", "Return"):
        xdotool("key", key)
    time.sleep(0.3)
    xdotool("mousemove", "--window", dialog, x, add_y)
    xdotool("click", 1)
    xdotool("mousemove", "--window", dialog, ok_x, ok_y)
    xdotool("click", 1)
    wait_for(lambda: dialog not in odrel.other_windows(), what="the Measures window to close")


def saved_records(path):
    """The saved project's item "Odrel" and every Record of it as {number: (x, y)}: a Record holds
    its first point as "Point" and "Number", then "Others" (a count) and as many "Number" and
    "Point" items one after the other."""
    odrel = ElementTree.parse(path).getroot().find("Odrel")
    records = []
    for series in odrel.findall("Process/Recording/Records/item"):
        for record in series.findall("item"):
            children = list(record)
            numbers = [int(child.text) for child in children if child.tag == "Number"]
            places = [tuple(float(item.text) for item in child.findall("Point/Vector/item"))
                      for child in children if child.tag == "Point"]
            records.append({n: p for n, p in zip(numbers, places) if n != 0})
    return odrel, records


def true_angle(index):
    """The P1-P2-P3 angle at P2, counter-clockwise on the screen positive, in degrees."""
    (x1, y1), (x2, y2), (x3, y3) = (centre(mark, index) for mark in range(3))
    ux, uy, vx, vy = x1 - x2, -(y1 - y2), x3 - x2, -(y3 - y2)
    return math.degrees(math.atan2(ux * vy - uy * vx, ux * vx + uy * vy))


def check_csv(rows):
    header, rows = rows[0], rows[1:]
    wanted = ["P1 x [px]", "P1 y [px]", "P2 x [px]", "P2 y [px]", "P3 x [px]", "P3 y [px]",
              "P1-P2 distance [px]", "P1-P2-P3 angle [\u00b0]"]
    for name in wanted:
        check(name in header, "no column %r in %s" % (name, header))
    at = {name: header.index(name) for name in wanted}
    check(len(rows) == PICTURES, "%d CSV rows for %d pictures" % (len(rows), PICTURES))
    for index, row in enumerate(rows):
        for mark in range(3):
            x = float(row[at["P%d x [px]" % (mark + 1)]])
            y = float(row[at["P%d y [px]" % (mark + 1)]])
            truth = centre(mark, index)
            check(math.hypot(x - truth[0], y - truth[1]) <= TOLERANCE,
                  "CSV row %d: P%d at (%.2f, %.2f), truly at %s" % (index, mark + 1, x, y, truth))
        distance = float(row[at["P1-P2 distance [px]"]])
        truth = math.dist(centre(0, index), centre(1, index))
        check(abs(distance - truth) <= 2 * TOLERANCE,
              "CSV row %d: distance %.3f, truly %.3f" % (index, distance, truth))
        angle = float(row[at["P1-P2-P3 angle [\u00b0]"]])
        check(abs(angle - true_angle(index)) <= 0.5,
              "CSV row %d: angle %.3f, truly %.3f" % (index, angle, true_angle(index)))


def test(binary, data):
    # The sample's project, recording every picture.
    sample = os.path.join(os.path.dirname(os.path.dirname(binary)), "sample")
    project = recording_every_frame(os.path.join(sample, "sample.xml"))
    with tempfile.TemporaryDirectory() as scratch:
        first = write_sequence(scratch)
        with Odrel(binary, files={"Odrel.xml": project.encode()},
                   arguments=["-geometry", GEOMETRY, first]) as odrel:
            wait_for(lambda: pictures_shown(odrel) > 0, what="the first picture")
            # The sequence opens paused on its first picture.
            wait_for(lambda: any(name == "Playback" and "paused" in text
                                 for name, text in odrel.messages()), what="the pause")
            check(pictures_shown(odrel) == 1, "playback went past the first picture")
            odrel.click(*centre(0, 0))
            shift_click(odrel, *centre(1, 0))
            shift_click(odrel, *centre(2, 0))
            wait_for(lambda: ("Message", "Points - P3 added at (%d, %d)" % centre(2, 0))
                     in odrel.messages(), what="the third point")
            add_measures(odrel)
            # The P1-P2 line, drawn between the marks.
            middle = ((centre(0, 0)[0] + centre(1, 0)[0]) // 2,
                      (centre(0, 0)[1] + centre(1, 0)[1]) // 2)
            wait_for(lambda: odrel.view().pixel(*middle)[0] > 200
                     and odrel.view().pixel(*middle)[2] < 80,
                     what="the distance drawn in yellow at %s" % (middle,))
            odrel.keys("space")
            wait_for(lambda: any(name == "Playback" and text.endswith("end of the video")
                                 for name, text in odrel.messages()), timeout=30,
                     what="the end of the sequence")
            odrel.keys("ctrl+s")
            project = odrel.path("Odrel.xml")
            wait_for(lambda: os.path.exists(project), what="the saved project")
            saved, records = saved_records(project)
            kinds = [(m.findtext("Kind"), m.findtext("First"), m.findtext("Second"),
                      m.findtext("Third")) for m in saved.findall("Analysis/Measure")]
            check(kinds == [("0", "1", "2", "0"), ("2", "1", "2", "3")],
                  "the measures saved: %s" % kinds)
            check(len(records) == PICTURES, "%d Records for %d pictures" % (len(records), PICTURES))
            for index, points in enumerate(records):
                check(sorted(points) == [1, 2, 3], "Record %d holds %s" % (index, sorted(points)))
                for mark in range(3):
                    truth = centre(mark, index)
                    x, y = points[mark + 1]
                    error = math.hypot(x - truth[0], y - truth[1])
                    check(error <= TOLERANCE, "P%d in Record %d at (%.2f, %.2f), truly at %s"
                          % (mark + 1, index, x, y, truth))
            odrel.keys("ctrl+e")
            odrel.choose_file("Export records", odrel.path("records"))
            exported = odrel.path("records.csv")
            wait_for(lambda: os.path.exists(exported), what="the CSV file")
            with open(exported, newline="", encoding="utf-8") as file:
                check_csv(list(csv.reader(file)))
            code = odrel.quit()
            check(code == 0, "exit code %d" % code)
            check(odrel.errors() == "", "reports: %r" % odrel.errors())


if __name__ == "__main__":
    sys.exit(main(test))
