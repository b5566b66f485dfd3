"""odrel-track on a live stream: a generated texture moving by a known sub-pixel step is served
as an MJPEG stream on loopback (its JPEG frames as written), and odrel-track --frames N
--every-frame measures it as it comes: N Records, the k-th on the true path of frame k. A
stream without --frames or --duration is a bad command line; one that cannot be opened fails
at once."""

import csv
import math
import os
import subprocess
import sys
import tempfile

from mjpeg_server import MjpegServer, free_port
from odrel_e2e import check, main

FRAMES = 250
RATE = 25
TAKEN = 40
STEP = (0.6, 0.25)
POINT = (160, 120)
# Largest distance in pixels of a Record from the true path.
TOLERANCE = 0.3


def test(track, data):
    with tempfile.TemporaryDirectory(prefix="odrel-stream-") as directory:
        video = os.path.join(directory, "moving.avi")
        truth_file = os.path.join(directory, "truth.txt")
        subprocess.run([os.environ["ODREL_TRACK_VIDEO"], video, truth_file, "320", "240",
                        str(FRAMES), str(RATE), str(STEP[0]), str(STEP[1]), "7"], check=True)
        with open(truth_file) as file:
            truth = [tuple(map(float, line.split()[1:])) for line in file if line.strip()]

        endless = subprocess.run([track, "--point", "1,1", "http://127.0.0.1:1/feed.mjpg"],
                                 capture_output=True, text=True, cwd=directory)
        check(endless.returncode == 2 and "a stream has no end" in endless.stderr,
              "without an end: %d %r" % (endless.returncode, endless.stderr))
        nobody = "http://127.0.0.1:%d/feed.mjpg" % free_port()
        refused = subprocess.run([track, "--frames", "5", "--point", "1,1", nobody],
                                 capture_output=True, text=True, cwd=directory, timeout=10)
        check(refused.returncode == 1 and "cannot be opened" in refused.stderr,
              "no server: %d %r" % (refused.returncode, refused.stderr))

        with MjpegServer(video) as server:
            result = subprocess.run([track, "--every-frame", "--frames", str(TAKEN), "--point",
                                     "%d,%d" % POINT, "-o", "stream.csv", server.url],
                                    capture_output=True, text=True, cwd=directory, timeout=60)
        check(result.returncode == 0, "odrel-track ended with %d: %s"
              % (result.returncode, result.stderr))
        check("%d frames in" % TAKEN in result.stderr, result.stderr)
        with open(os.path.join(directory, "stream.csv"), newline="") as file:
            rows = list(csv.reader(file))[1:]
    check(len(rows) == TAKEN, "%d Records for %d frames" % (len(rows), TAKEN))
    worst = 0.0
    for frame, row in enumerate(rows):
        dx, dy = truth[frame]
        worst = max(worst, math.dist((float(row[4]), float(row[5])),
                                     (POINT[0] + dx, POINT[1] + dy)))
    # Measured as it came: the stamps span the frames' arrival, about a second.
    span = float(rows[-1][3])
    print("%d Records over %.2f s, at most %.3f px from the truth" % (len(rows), span, worst))
    check(worst <= TOLERANCE, "%.3f px from the true path" % worst)
    check(span > 0.5 * (TAKEN - 1) / RATE, "the stamps span %.2f s only" % span)


if __name__ == "__main__":
    sys.exit(main(test))
