"""Many videos through GNU parallel, as the README shows: three generated videos of a texture
moving at known, different sub-pixel steps, listed with their points in a file read with
--colsep, analysed by three odrel-track jobs at once. Each CSV must follow its video's true
path in every frame, and the runs must not disturb each other."""

import csv
import math
import os
import subprocess
import sys
import tempfile

from odrel_e2e import check, main

FRAMES = 60
RATE = 30
# Largest distance in pixels of a Record from the true path: measured at most 0.05 px.
TOLERANCE = 0.3
VIDEOS = [  # name, size, step per frame (dx, dy), seed, point
    ("right", (320, 240), (0.7, 0.0), 1, (160, 120)),
    ("down", (320, 240), (0.0, 0.45), 2, (100, 80)),
    ("diagonal", (640, 480), (-0.5, 0.35), 3, (400, 200)),
]


def read_truth(path):
    with open(path) as file:
        return [tuple(map(float, line.split()[1:])) for line in file if line.strip()]


def test(track, data):
    with tempfile.TemporaryDirectory(prefix="odrel-parallel-") as directory:
        points = os.path.join(directory, "points.txt")
        with open(points, "w") as listing:
            for name, size, step, seed, point in VIDEOS:
                video = os.path.join(directory, name + ".avi")
                subprocess.run([os.environ["ODREL_TRACK_VIDEO"], video,
                                os.path.join(directory, name + "-truth.txt"), str(size[0]),
                                str(size[1]), str(FRAMES), str(RATE), str(step[0]),
                                str(step[1]), str(seed)], check=True)
                listing.write("%s %d,%d\n" % (video, point[0], point[1]))
        result = subprocess.run(
            ["parallel", "--will-cite", "-j3", "--colsep", " ", track, "--every-frame",
             "--point", "{2}", "-o", "{1.}.csv", "{1}", "::::", points],
            capture_output=True, text=True, cwd=directory)
        check(result.returncode == 0, "parallel ended with %d: %s"
              % (result.returncode, result.stderr[-2000:]))
        # Not a terminal: one progress line per tenth from each run, and its summary.
        check(result.stderr.count("odrel-track: 100 % (60/60 frames") == 3, result.stderr)

        # Without -o the CSV goes to standard output, and nothing else does.
        name, size, step, seed, point = VIDEOS[0]
        piped = subprocess.run([track, "--quiet", "--every-frame", "--point", "%d,%d" % point,
                                os.path.join(directory, name + ".avi")],
                               capture_output=True, text=True, check=True)
        with open(os.path.join(directory, name + ".csv")) as file:
            written = file.read().splitlines()
        check(piped.stderr == "", "standard error: %r" % piped.stderr)
        piped_lines = piped.stdout.split("\n")
        check(piped_lines[-1] == "" and len(piped_lines) == len(written) + 1,
              "standard output holds %d lines for %d" % (len(piped_lines), len(written)))
        for ours, theirs in zip(piped_lines, written):
            ours, theirs = ours.split(","), theirs.split(",")
            check(ours[:2] + ours[3:] == theirs[:2] + theirs[3:], "%r, %r" % (ours, theirs))

        for name, size, step, seed, point in VIDEOS:
            truth = read_truth(os.path.join(directory, name + "-truth.txt"))
            with open(os.path.join(directory, name + ".csv"), newline="") as file:
                rows = list(csv.reader(file))[1:]
            check(len(rows) == FRAMES, "%s: %d Records for %d frames" % (name, len(rows), FRAMES))
            worst = 0.0
            for row in rows:
                frame = round(float(row[3]) * RATE)
                check(abs(float(row[3]) * RATE - frame) < 1e-3, "%s: time %s" % (name, row[3]))
                dx, dy = truth[frame]
                distance = math.dist((float(row[4]), float(row[5])),
                                     (point[0] + dx, point[1] + dy))
                worst = max(worst, distance)
            print("%s: %d Records, at most %.3f px from the truth" % (name, len(rows), worst))
            check(worst <= TOLERANCE, "%s: %.3f px from the true path" % (name, worst))


if __name__ == "__main__":
    sys.argv.pop(2)  # The window program is not needed here.
    sys.exit(main(test))
