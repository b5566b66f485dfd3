"""odrel-track's progress on a terminal: a bar redrawn in place on standard error (a
pseudo-terminal here), and lines when standard error is a file or a pipe."""

import os
import pty
import subprocess
import sys
import tempfile

from odrel_e2e import check, main

FRAMES = 90


def test(track, data):
    with tempfile.TemporaryDirectory(prefix="odrel-terminal-") as directory:
        video = os.path.join(directory, "moving.avi")
        subprocess.run([os.environ["ODREL_TRACK_VIDEO"], video,
                        os.path.join(directory, "truth.txt"), "320", "240", str(FRAMES), "30",
                        "0.5", "0.25", "4"], check=True)
        arguments = [track, "--every-frame", "--point", "160,120", "-o",
                     os.path.join(directory, "out.csv"), video]

        controller, terminal = pty.openpty()
        run = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=terminal)
        os.close(terminal)
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal closed with the program's end
                break
            if not chunk:
                break
            shown += chunk
        os.close(controller)
        check(run.wait() == 0, "exit status %d: %r" % (run.returncode, shown))
        text = shown.decode()
        check("\r[####################]  %d/%d frames  " % (FRAMES, FRAMES) in text,
              "no full bar on the terminal: %r" % text)
        check(" % (" not in text, "lines on the terminal: %r" % text)

        piped = subprocess.run(arguments, capture_output=True, text=True)
        check(piped.returncode == 0, piped.stderr)
        check("\r" not in piped.stderr and "odrel-track: 100 % (90/90 frames" in piped.stderr,
              "progress into a pipe: %r" % piped.stderr)
        print("a bar on the terminal (%d redraws), lines into a pipe" % text.count("\r["))


if __name__ == "__main__":
    sys.argv.pop(2)  # The window program is not needed here.
    sys.exit(main(test))
