"""A marker covered for a second and uncovered again, in the window: a generated video of a
moving texture whose marker is covered by a flat grey patch for 25 frames while the texture goes
on moving. The marker is clicked on the first frame, the Records window's "Matches" switch is
ticked, and the Right arrow steps through the frames. The status line changes when the patch
comes ("point lost") and again when the point is found again, as the log says; File/Export
Records then writes the Records with the gap of the covered frames, the match score and the
uncertainty of every Record, on the true path before the cover and after it. odrel-track
counts the same frames lost and the one found again."""

import csv
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, main, recording_every_frame, \
    wait_for, window_name, xdotool

WIDTH, HEIGHT = 640, 480
GEOMETRY = "%dx%d+0+0" % (WIDTH, HEIGHT + MENU_HEIGHT + BOTTOM_HEIGHT)
FRAMES = 90
RATE = 25
STEP = (0.4, 0.2)
POINT = (320, 240)
COVER_FROM, COVER_FRAMES = 30, 25
COVER = (250, 170, 150, 150)
# Where the Records window goes, and its "Matches" switch in it.
RECORDS_AT = (660, 0)
MATCHES_BUTTON = (360, 596)
TOLERANCE = 0.3


def status_line(odrel):
    shot = odrel.screenshot()
    return shot.crop(0, shot.height - BOTTOM_HEIGHT + 18, shot.width, BOTTOM_HEIGHT - 18)


def go_to(odrel, frame, shown):
    """Steps with the Right arrow to the frame (counted from 1, as the status line counts)."""
    for _ in range(frame - shown):
        odrel.keys("Right")
    try:
        wait_for(lambda: any(name == "Playback" and text.startswith("frame %d / " % frame)
                             for name, text in odrel.messages()), timeout=60,
                 what="frame %d" % frame)
    except Exception:
        print(odrel.messages()[-8:])
        raise
    return frame


def frame_of(stamp, first):
    """The frame (from 0) of a Record's time stamp, from the stamp of frame 0."""
    def read(text):
        return datetime.datetime.strptime(text if "." in text else text + ".0",
                                          "%Y%m%dT%H%M%S.%f")
    return round((read(stamp) - read(first)).total_seconds() * RATE)


def test(track, data):
    window_binary = sys.argv[2]
    fuzz = os.path.join(os.path.dirname(sys.argv[3]), "fuzz", "saved", "new-project.xml")
    project = recording_every_frame(fuzz)
    scratch = tempfile.mkdtemp(prefix="odrel-covered-")
    video = os.path.join(scratch, "covered.avi")
    cover = ",".join(str(v) for v in COVER + (COVER_FROM, COVER_FRAMES))
    subprocess.run([os.environ["ODREL_TRACK_VIDEO"], video, os.path.join(scratch, "truth.txt"),
                    str(WIDTH), str(HEIGHT), str(FRAMES), str(RATE), str(STEP[0]), str(STEP[1]),
                    "3", cover], check=True)
    try:
        run(track, window_binary, project, video)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def run(track, window_binary, project, video):
    with Odrel(window_binary, files={"Odrel.xml": project.encode()},
               arguments=["-geometry", GEOMETRY, video]) as odrel:
        wait_for(lambda: any(name == "Playback" and "paused" in text
                             for name, text in odrel.messages()), what="the first frame paused")
        empty = status_line(odrel)
        odrel.click(*POINT)
        odrel.keys("ctrl+r")
        records = wait_for(lambda: next((w for w in odrel.other_windows()
                                         if window_name(w) == "Records"), None),
                           what="the Records window")
        xdotool("windowmove", records, *RECORDS_AT)
        wait_for(lambda: "Position: %d,%d" % RECORDS_AT in xdotool("getwindowgeometry", records),
                 what="the Records window moved")
        xdotool("mousemove", "--window", records, *MATCHES_BUTTON)
        xdotool("click", 1)
        time.sleep(0.3)
        # The click gave the Records window the keyboard: the main window takes it back.
        xdotool("windowfocus", odrel.window)
        shown = go_to(odrel, 10, 1)
        tracking = status_line(odrel)
        check(tracking.mean_difference(empty) > 1.0, "the status line shows no tracking")

        shown = go_to(odrel, COVER_FROM + 10, shown)
        wait_for(lambda: ("Message", "The point was lost") in odrel.messages(),
                 what="the message of the lost point")
        lost = status_line(odrel)
        check(lost.mean_difference(tracking) > 1.0,
              "the status line does not change when the point is lost")

        shown = go_to(odrel, FRAMES, shown)
        wait_for(lambda: ("Message", "The point was found again") in odrel.messages(),
                 what="the message of the point found again")
        again = status_line(odrel)
        check(again.mean_difference(lost) > 1.0,
              "the status line still shows the point lost once it is found again")
        messages = [text for name, text in odrel.messages() if name == "Message"]
        check(messages.count("The point was lost") == 1, "messages: %s" % messages)

        odrel.keys("ctrl+e")
        odrel.choose_file("Export records", odrel.path("records"))
        exported = odrel.path("records.csv")
        wait_for(lambda: os.path.exists(exported), what="the CSV file")
        time.sleep(0.2)
        with open(exported, newline="") as file:
            rows = list(csv.reader(file))

        result = subprocess.run([track, "--point", "%d,%d" % POINT, "--every-frame", video],
                                cwd=odrel.directory, capture_output=True, text=True)
        check(result.returncode == 0, "odrel-track ended with %d: %s"
              % (result.returncode, result.stderr))
        code = odrel.quit(discard=True)
        check(code == 0, "exit code %d" % code)
        check(odrel.errors() == "", "reports: %r" % odrel.errors())

    header, rows = rows[0], rows[1:]
    for name in ("time stamp", "P1 x [px]", "P1 y [px]", "P1 match", "P1 σ [px]"):
        check(name in header, "no column %r in %r" % (name, header))
    stamp, x, y = header.index("time stamp"), header.index("P1 x [px]"), header.index("P1 y [px]")
    match, sigma = header.index("P1 match"), header.index("P1 σ [px]")
    frames = [frame_of(row[stamp], rows[0][stamp]) for row in rows]
    before = [f for f in frames if f < COVER_FROM]
    after = [f for f in frames if f >= COVER_FROM]
    check(len(before) >= COVER_FROM - 2, "%d Records before the cover" % len(before))
    check(after and min(after) >= COVER_FROM + COVER_FRAMES - 1,
          "Records in the covered frames: %s" % after[:5])
    check(len(after) >= FRAMES - COVER_FROM - COVER_FRAMES - 5,
          "only %d Records after the cover" % len(after))
    worst = 0.0
    for frame, row in zip(frames, rows):
        dx = float(row[x]) - (POINT[0] + STEP[0] * frame)
        dy = float(row[y]) - (POINT[1] + STEP[1] * frame)
        worst = max(worst, abs(dx), abs(dy))
        if frame > 0:
            check(float(row[match]) > 0.9, "match %s at frame %d" % (row[match], frame))
            # 0 where the frame repeats the key frame's pixels (the texture moved by whole
            # JPEG blocks).
            check(0.0 <= float(row[sigma]) < 0.1, "σ %s at frame %d" % (row[sigma], frame))
    check(worst < TOLERANCE, "a Record %.3f px from the true path" % worst)
    counts = re.search(r", (\d+) frames lost, (\d+) found again\n", result.stderr)
    check(counts is not None, "odrel-track's summary: %r" % result.stderr)
    check(counts[2] == "1", "odrel-track found the point again %s times" % counts[2])
    check(int(counts[1]) == FRAMES - len(frames),
          "odrel-track lost %s frames, the window %d" % (counts[1], FRAMES - len(frames)))
    print("%d Records before the cover, %d after it from frame %d; largest distance from the "
          "true path %.3f px; odrel-track: %s frames lost, %s found again"
          % (len(before), len(after), min(after), worst, counts[1], counts[2]))


if __name__ == "__main__":
    sys.exit(main(test))
