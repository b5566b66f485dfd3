"""odrel-track's bound on its threads: eight points of a generated video followed with
--threads 1, in a job of GNU parallel (PARALLEL_SEQ set) without --threads, and with --threads 3;
one point without --threads computes on two threads (one on a single core).
The program's threads are counted while it runs (besides the computing threads there is the
thread that decodes ahead), and every run must give the same Records."""

import os
import subprocess
import sys
import tempfile
import time

from odrel_e2e import check, main

FRAMES = 120
RATE = 30
# The thread that decodes the video ahead of the frame path.
READER = 1
POINTS = ["%d,%d" % (80 + 160 * (i % 4), 140 + 200 * (i // 4)) for i in range(8)]


def run(track, video, csv, extra, environment, points=POINTS):
    """Runs odrel-track to its end; returns the most threads seen and the CSV's lines without
    the column of the clock time."""
    arguments = [track, "--quiet", "--every-frame", "-o", csv]
    for point in points:
        arguments += ["--point", point]
    env = dict(os.environ)
    for name in ("PARALLEL_SEQ", "PARALLEL_JOBSLOT", "OPENCV_FOR_THREADS_NUM"):
        env.pop(name, None)
    env.update(environment)
    process = subprocess.Popen(arguments + extra + [video], env=env, stderr=subprocess.PIPE,
                               text=True)
    most = 0
    while process.poll() is None:
        try:
            most = max(most, len(os.listdir("/proc/%d/task" % process.pid)))
        except FileNotFoundError:
            break
        time.sleep(0.005)
    errors = process.stderr.read()
    check(process.wait() == 0, "odrel-track %r ended with %d: %s"
          % (extra, process.returncode, errors))
    check(errors == "", "standard error: %r" % errors)
    with open(csv) as file:
        rows = [line.split(",") for line in file.read().splitlines()]
    check(len(rows) == FRAMES + 1, "%d lines for %d frames" % (len(rows), FRAMES))
    return most, [row[:2] + row[3:] for row in rows]


def test(track, data):
    cores = len(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory(prefix="odrel-threads-") as directory:
        video = os.path.join(directory, "moving.avi")
        subprocess.run([os.environ["ODREL_TRACK_VIDEO"], video,
                        os.path.join(directory, "truth.txt"), "640", "480", str(FRAMES),
                        str(RATE), "0.6", "0.35", "7"], check=True)
        csv = os.path.join(directory, "out.csv")
        one, records = run(track, video, csv, ["--threads", "1"], {})
        print("--threads 1: at most %d threads" % one)
        check(one <= 1 + READER, "%d threads with --threads 1" % one)
        job, job_records = run(track, video, csv, [], {"PARALLEL_SEQ": "2"})
        print("in a job of GNU parallel: at most %d threads" % job)
        check(job <= 1 + READER, "%d threads in a job of GNU parallel" % job)
        check(job_records == records, "the Records of a job of GNU parallel differ")
        three, three_records = run(track, video, csv, ["--threads", "3"], {})
        print("--threads 3: at most %d threads" % three)
        check(three <= min(3, cores) + READER, "%d threads with --threads 3" % three)
        if cores > 1:
            check(three > 1 + READER, "%d threads with --threads 3 on %d cores" % (three, cores))
        check(three_records == records, "the Records on 3 threads differ from one thread's")
        alone, _ = run(track, video, csv, [], {}, POINTS[:1])
        print("one point without --threads: at most %d threads" % alone)
        check(alone <= min(2, cores) + READER, "%d threads for one point without --threads"
              % alone)
        if cores > 1:
            check(alone > 1 + READER, "%d threads for one point without --threads on %d cores"
                  % (alone, cores))


if __name__ == "__main__":
    sys.argv.pop(2)  # The window program is not needed here.
    sys.exit(main(test))
