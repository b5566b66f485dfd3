"""The sample analysed "As Fast As Possible" (Video menu, Ctrl+F) with a project that records
at 25 Hz: paused on its first frame, the bob clicked, then played on without pacing. It must
finish in less than the video's own length, every frame in which the bob moved must add a
Record, and the exported times must be the frames' media times, k / 25 s, whatever the speed
of the analysis."""

import csv
import math
import os
import re
import sys
import time

from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, main, read_truth, wait_for

GEOMETRY = "640x%d+0+0" % (480 + MENU_HEIGHT + BOTTOM_HEIGHT)
FRAMES_PER_SECOND = 25
FRAMES = 250
# Recorded points from the bob's true centre, as in the test of the sample at its own pace.
TOLERANCE = 1.0



def test(binary, data):
    sample = os.path.join(os.path.dirname(os.path.dirname(binary)), "sample")
    truth = read_truth(os.path.join(sample, "sample-truth.txt"))
    with open(os.path.join(sample, "sample.xml")) as file:
        project = file.read()
    project, count = re.subn(r"<RecordingFrequency>[^<]*</RecordingFrequency>",
                             "<RecordingFrequency>25</RecordingFrequency>", project)
    check(count == 1, "no recording frequency in the sample's project")
    with Odrel(binary, files={"Odrel.xml": project.encode()},
               arguments=["-geometry", GEOMETRY, os.path.join(sample, "sample.avi")]) as odrel:
        wait_for(lambda: ("Message", "Resolution of image is W x H = 640 x 480 [px]")
                 in odrel.messages(), what="the first frame")
        # The video opens paused on its first frame.
        paused = wait_for(lambda: next((text for name, text in odrel.messages()
                                        if name == "Playback" and "paused" in text), None),
                          what="the pause")
        # The frame clicked, from 0.
        clicked = int(re.match(r"frame (\d+) ", paused)[1]) - 1
        # The pendulum is held still for 100 frames: the bob is where it starts.
        x0, y0 = round(truth[0][0]), round(truth[0][1])
        odrel.click(x0, y0)
        odrel.keys("ctrl+f")
        started = time.monotonic()
        odrel.keys("space")
        wait_for(lambda: any(name == "Message" and text.startswith("End of the video")
                             for name, text in odrel.messages()),
                 timeout=60, what="the end of the video")
        took = time.monotonic() - started
        length = FRAMES / FRAMES_PER_SECOND
        played = [text for name, text in odrel.messages()
                  if name == "Message" and text.startswith("Played ")]
        print("analysed the rest of the %.0f s sample in %.2f s (%.1f times its length); %s"
              % (length, took, length / took, played[-1] if played else "no rate"))
        # Without pacing the frames come back to back: well before the video would have ended.
        check(took < length, "as fast as possible took %.2f s for %.0f s of video"
              % (took, length))

        odrel.keys("ctrl+e")
        odrel.choose_file("Export records", odrel.path("records.csv"))
        exported = odrel.path("records.csv")
        wait_for(lambda: os.path.exists(exported), what="the CSV file")
        with open(exported, newline="") as file:
            rows = list(csv.reader(file))[1:]
        # Saved, so that Quit has nothing to ask.
        odrel.keys("ctrl+shift+s")
        odrel.choose_file("Save project file", odrel.path("measured.xml"))
        wait_for(lambda: os.path.exists(odrel.path("measured.xml")), what="the saved project")
        code = odrel.quit(timeout=10)
        check(code == 0, "exit code %d" % code)
        check(odrel.errors() == "", "reports: %r" % odrel.errors())

    # The click was on frame k0 (clicked); every later frame that moved the point adds a Record at
    # (k - k0) / 25 s, so the times are whole frames, one frame or more apart.
    times = [float(row[3]) for row in rows]
    frames = [t * FRAMES_PER_SECOND for t in times]
    check(times[0] == 0.0, "the first time is %r" % times[0])
    for t, f in zip(times, frames):
        check(abs(f - round(f)) < 1e-6, "time %r is no whole frame of 1/25 s" % t)
    steps = [round(b - a) for a, b in zip(frames, frames[1:])]
    check(all(step >= 1 for step in steps), "times go back or repeat: %s" % times)
    # The bob swings from frame 100 on (0-based 100: the first frame after the release), and
    # moves in every frame until the end: one Record per frame from then on.
    moving = [clicked + round(f) for f in frames[1:]]
    check(len(rows) >= 140 and moving[-1] == FRAMES - 1, "%d Records, the last at frame %d"
          % (len(rows), moving[-1]))
    check(sum(1 for s in steps[-100:] if s == 1) == 100,
          "not one Record per frame while the bob swings: %s" % steps[-100:])
    stamps = [row[2] for row in rows]
    check(any("." in stamp for stamp in stamps), "no sub-second stamps: %s" % stamps[:5])
    largest = max(math.dist((float(row[4]), float(row[5])), truth[f])
                  for row, f in zip(rows[1:], moving))
    print("%d Records at k / 25 s; largest distance from the true path %.3f px"
          % (len(rows), largest))
    check(largest <= TOLERANCE, "the Records are %.3f px off the true path" % largest)


if __name__ == "__main__":
    sys.exit(main(test))
