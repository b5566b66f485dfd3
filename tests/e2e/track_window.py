"""odrel-track gives the window's CSV to the last digit. The window: the bundled sample opened
with its project as the default project, Go to Frame 50, the bob clicked there, played to the
end, File/Export Records. odrel-track: the same video, point and frame in the same directory,
so with the same default project. Every column is the same; the time stamps count from the
second each program opened the video in, so they differ by whole seconds only."""

import csv
import os
import subprocess
import sys
import time

from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, main, read_truth, wait_for, \
    xdotool

GEOMETRY = "640x%d+0+0" % (480 + MENU_HEIGHT + BOTTOM_HEIGHT)
PICKED = 50  # as the Go to Frame dialog counts, from 1


def rows_of(path):
    with open(path, newline="") as file:
        return list(csv.reader(file))


def playback(odrel):
    return [text for name, text in odrel.messages() if name == "Playback"]


def test(track, data):
    window = sys.argv[2]
    sample = os.path.join(os.path.dirname(os.path.dirname(window)), "sample")
    video = os.path.join(sample, "sample.avi")
    truth = read_truth(os.path.join(sample, "sample-truth.txt"))
    x, y = round(truth[PICKED - 1][0]), round(truth[PICKED - 1][1])
    with open(os.path.join(sample, "sample.xml"), "rb") as file:
        project = file.read()

    with Odrel(window, files={"Odrel.xml": project},
               arguments=["-geometry", GEOMETRY, video]) as odrel:
        wait_for(lambda: ("Message", "Resolution of image is W x H = 640 x 480 [px]")
                 in odrel.messages(), what="the first frame")
        odrel.keys("ctrl+g")
        dialog = wait_for(lambda: next(iter(odrel.other_windows()), None), what="the dialog")
        xdotool("mousemove", "--window", dialog, 20, 20)
        time.sleep(0.2)
        for key in ("ctrl+a", *str(PICKED), "Return"):
            xdotool("key", key)
        wait_for(lambda: any(text.startswith("frame %d / " % PICKED) and text.endswith("paused")
                             for text in playback(odrel)), what="frame %d" % PICKED)
        odrel.click(x, y)
        time.sleep(0.3)
        odrel.keys("space")
        wait_for(lambda: any(name == "Message" and text.startswith("End of")
                             for name, text in odrel.messages()),
                 timeout=240, what="the end of the video")
        odrel.keys("ctrl+e")
        odrel.choose_file("Export records", odrel.path("window"))
        exported = odrel.path("window.csv")
        wait_for(lambda: os.path.exists(exported), what="the CSV file")
        windowed = rows_of(exported)

        # The window's "frame PICKED" is odrel-track's @PICKED: both count from 1.
        result = subprocess.run([track, "--point", "%d,%d@%d" % (x, y, PICKED), "-o",
                                 "track.csv", video], cwd=odrel.directory,
                                capture_output=True, text=True)
        check(result.returncode == 0, "odrel-track ended with %d: %s"
              % (result.returncode, result.stderr))
        tracked = rows_of(odrel.path("track.csv"))

    check(len(windowed) > 5, "the window recorded only %d lines" % len(windowed))
    check(len(tracked) == len(windowed), "%d lines from odrel-track, %d from the window"
          % (len(tracked), len(windowed)))
    check(tracked[0] == windowed[0], "headers %r and %r" % (tracked[0], windowed[0]))
    for ours, theirs in zip(tracked[1:], windowed[1:]):
        check(ours[:2] + ours[3:] == theirs[:2] + theirs[3:],
              "odrel-track %r, the window %r" % (ours, theirs))
        # The same fraction of a second, from whole-second starts.
        check(ours[2][15:] == theirs[2][15:], "stamps %s and %s" % (ours[2], theirs[2]))
    print("%d Records, the same in every column; first %r" % (len(tracked) - 1, tracked[1]))


if __name__ == "__main__":
    sys.exit(main(test))
