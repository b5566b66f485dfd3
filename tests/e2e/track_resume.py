"""odrel-track --save journals its Records while it runs: a run killed with SIGKILL leaves a
journal that --resume continues, and the CSV and the project it writes then hold what an
uninterrupted run gives. The Records journaled before the kill are written to the last digit;
the ones after it come from a tracker started again on the frame of the newest of them, within
the tracker's own noise of the uninterrupted run's. A --resume without a journal, a journal of
other points, and a new run over an interrupted run's journal are refused."""

import csv
import math
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

from odrel_e2e import check, main

FRAMES = 900
# Records journaled before the kill.
KILL_AFTER = 200
# Largest distance between a resumed run's Records after the resumption and an uninterrupted
# run's: measured 0.057 px (the tracker's key frame and cluster start again there).
TOLERANCE = 0.2


def journaled(journal):
    """The Records committed to the journal so far (0 before it exists)."""
    if not os.path.exists(journal):
        return 0
    try:
        with sqlite3.connect("file:%s?mode=ro" % journal, uri=True) as database:
            return database.execute("SELECT count(*) FROM records").fetchone()[0]
    except sqlite3.Error:  # the schema is not committed yet
        return 0


def rows(path):
    with open(path) as file:
        return list(csv.reader(file))


def test(track, data):
    with tempfile.TemporaryDirectory(prefix="odrel-resume-") as directory:
        video = os.path.join(directory, "moving.avi")
        subprocess.run([os.environ["ODREL_TRACK_VIDEO"], video,
                        os.path.join(directory, "truth.txt"), "640", "480", str(FRAMES), "30",
                        "0.3", "0.15", "4"], check=True)

        def arguments(name, point="320,240"):
            return [track, "--every-frame", "--all-digits", "--quiet", "--point", point, "-o",
                    os.path.join(directory, name + ".csv"), "--save",
                    os.path.join(directory, name + ".xml"), video]

        full = subprocess.run(arguments("full"), capture_output=True, text=True)
        check(full.returncode == 0, full.stderr)
        check(not [name for name in os.listdir(directory) if ".journal" in name],
              "a finished run left its journal: %s" % os.listdir(directory))

        def interrupt(name, point="320,240"):
            journal = os.path.join(directory, name + ".xml.journal")
            run = subprocess.Popen(arguments(name, point), stderr=subprocess.DEVNULL)
            # The run goes on in short bursts and the journal is read while it is stopped, so
            # that it is killed between two of its frames however slowly the journal's commits
            # come on a loaded machine, and never runs to its end before the kill.
            deadline = time.monotonic() + 120.0
            while True:
                time.sleep(0.02)
                run.send_signal(signal.SIGSTOP)
                if run.poll() is not None or journaled(journal) >= KILL_AFTER:
                    break
                check(time.monotonic() < deadline, "timed out waiting for the journal's Records")
                run.send_signal(signal.SIGCONT)
            run.send_signal(signal.SIGKILL)
            run.wait()
            check(run.returncode == -signal.SIGKILL, "the run ended before the kill")
            check(not os.path.exists(os.path.join(directory, name + ".csv")),
                  "a killed run wrote its CSV")
            return journaled(journal)

        kept = interrupt("part")
        resumed = subprocess.run(arguments("part")[:-1] + ["--resume", video],
                                 capture_output=True, text=True)
        check(resumed.returncode == 0, resumed.stderr)
        check(not os.path.exists(os.path.join(directory, "part.xml.journal")),
              "the resumed run left its journal")
        check(os.path.exists(os.path.join(directory, "part.xml")), "no project saved")
        expected, actual = rows(os.path.join(directory, "full.csv")), \
            rows(os.path.join(directory, "part.csv"))
        check(len(expected) == len(actual) == FRAMES + 1,
              "%d rows resumed, %d uninterrupted" % (len(actual), len(expected)))
        header = expected[0]
        x, y, seconds = header.index("x [px]"), header.index("y [px]"), header.index("time [s]")
        worst = 0.0
        for i, (e, a) in enumerate(zip(expected[1:], actual[1:])):
            check(e[seconds] == a[seconds], "record %d at %s s, not %s s" % (i, a[seconds],
                                                                            e[seconds]))
            if i < kept:
                check(e[x:y + 1] == a[x:y + 1], "journaled record %d: %s, not %s"
                      % (i, a[x:y + 1], e[x:y + 1]))
            worst = max(worst, math.hypot(float(e[x]) - float(a[x]), float(e[y]) - float(a[y])))
        check(worst <= TOLERANCE, "%.3f px from the uninterrupted run" % worst)

        missing = subprocess.run(arguments("none")[:-1] + ["--resume", video],
                                 capture_output=True, text=True)
        check(missing.returncode == 1 and "There is no journal" in missing.stderr,
              "resume without a journal: %d %r" % (missing.returncode, missing.stderr))

        interrupt("other")
        other = subprocess.run(arguments("other", "300,200")[:-1] + ["--resume", video],
                               capture_output=True, text=True)
        check(other.returncode == 1 and "is of another run: points \"320,240@1\" there, "
              "\"300,200@1\" here" in other.stderr, "other points: %r" % other.stderr)
        again = subprocess.run(arguments("other"), capture_output=True, text=True)
        check(again.returncode == 1 and "holds the Records of an interrupted run" in again.stderr,
              "a new run over the journal: %r" % again.stderr)
        check(os.path.exists(os.path.join(directory, "other.xml.journal")),
              "a refused run removed the journal")
        print("killed after %d journaled Records, resumed to %d; %.3f px from the uninterrupted "
              "run" % (kept, FRAMES, worst))


if __name__ == "__main__":
    sys.argv.pop(2)  # The window program is not needed here.
    sys.exit(main(test))
