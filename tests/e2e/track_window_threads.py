"""The window gives the same Records whatever it computes on: four points of a generated video
are clicked (Shift+click for the second to the fourth) in the window started with --threads 1,
with --threads 4 and without --threads, the video is played to its end and File/Export Records
writes the CSV. Every column but the clock time is the same in the three. The window's threads
are counted while it plays: --threads 4 must start more than --threads 1 on a machine of more
than one core, so that the count given is the one used."""

import csv
import os
import subprocess
import sys
import tempfile
import time

from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, main, recording_every_frame, \
    wait_for, xdotool

FRAMES = 60
RATE = 30
GEOMETRY = "640x%d+0+0" % (480 + MENU_HEIGHT + BOTTOM_HEIGHT)
POINTS = [(80, 140), (240, 140), (400, 340), (560, 340)]


def threads(pid):
    try:
        return len(os.listdir("/proc/%d/task" % pid))
    except FileNotFoundError:
        return 0


def shift_click(odrel, x, y):
    odrel.point_at_view(x, y)
    xdotool("keydown", "shift")
    xdotool("click", 1)
    xdotool("keyup", "shift")


def follow(window, project, video, extra):
    """Follows POINTS through the video in the window started with extra; returns the most
    threads seen while it played and the exported CSV's rows without the clock time."""
    with Odrel(window, files={"Odrel.xml": project.encode()},
               arguments=extra + ["-geometry", GEOMETRY, video]) as odrel:
        wait_for(lambda: ("Message", "Resolution of image is W x H = 640 x 480 [px]")
                 in odrel.messages(), what="the first frame")
        odrel.click(*POINTS[0])
        for point in POINTS[1:]:
            shift_click(odrel, *point)
        wait_for(lambda: ("Message", "Points - P%d added at (%d, %d)"
                          % ((len(POINTS),) + POINTS[-1])) in odrel.messages(),
                 what="the last point")
        odrel.keys("space")
        most = 0

        def ended():
            nonlocal most
            most = max(most, threads(odrel.process.pid))
            return any(name == "Playback" and text.endswith("end of the video")
                       for name, text in odrel.messages())

        wait_for(ended, timeout=120, what="the end of the video")
        odrel.keys("ctrl+e")
        odrel.choose_file("Export records", odrel.path("window"))
        exported = odrel.path("window.csv")
        wait_for(lambda: os.path.exists(exported) and os.path.getsize(exported) > 0,
                 what="the CSV file")
        time.sleep(0.3)
        with open(exported, newline="") as file:
            rows = list(csv.reader(file))
        check(odrel.errors() == "", "reports: %r" % odrel.errors())
    check(len(rows) == FRAMES + 1, "%d lines for %d frames with %r" % (len(rows), FRAMES, extra))
    check(rows[0].count("P4 x [px]") == 1, "no column of P4 in %s" % rows[0])
    return most, [row[:2] + row[3:] for row in rows]


def test(track, data):
    window = sys.argv[2]
    sample = os.path.join(os.path.dirname(os.path.dirname(window)), "sample")
    project = recording_every_frame(os.path.join(sample, "sample.xml"))
    cores = len(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory(prefix="odrel-window-threads-") as directory:
        video = os.path.join(directory, "moving.avi")
        subprocess.run([os.environ["ODREL_TRACK_VIDEO"], video,
                        os.path.join(directory, "truth.txt"), "640", "480", str(FRAMES),
                        str(RATE), "0.6", "0.35", "7"], check=True)
        one, records = follow(window, project, video, ["--threads", "1"])
        four, four_records = follow(window, project, video, ["--threads", "4"])
        default, default_records = follow(window, project, video, [])
    print("most threads while playing: %d with --threads 1, %d with --threads 4, %d without"
          % (one, four, default))
    if cores > 1:
        check(four > one, "%d threads with --threads 4, %d with --threads 1" % (four, one))
    check(four <= one + 3, "%d threads with --threads 4, %d with --threads 1" % (four, one))
    check(four_records == records, "the Records on 4 threads differ from one thread's")
    check(default_records == records, "the Records of the default count differ from one thread's")
    print("%d Records of %d points, the same on 1 and 4 threads and by default"
          % (len(records) - 1, len(POINTS)))


if __name__ == "__main__":
    sys.exit(main(test))
