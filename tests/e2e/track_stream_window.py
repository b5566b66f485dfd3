"""A live stream in the window. The sample video is served as an MJPEG stream on loopback (the
bob is still for its first 4 s); File/Open/Stream... opens it, the bob is
clicked while it is still, and the stream is measured as it comes. The server is then stopped:
a "Message" says the stream ended, and the exported Records follow the bob's true path. An
address of another kind is refused with an error; a server that is not there is told at once as
a "Message"."""

import csv
import math
import os
import sys
import time

from mjpeg_server import MjpegServer, free_port
from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, main, read_truth, wait_for, \
    xdotool

GEOMETRY = "640x%d+0+0" % (480 + MENU_HEIGHT + BOTTOM_HEIGHT)
RESOLUTION = ("Message", "Resolution of image is W x H = 640 x 480 [px]")
# The bob moves 0.7 px a frame at most; a Record is taken at most 2 frames after its stamp's
# frame and lies well within the bob's path.
TOLERANCE = 2.5


def messages(odrel):
    return [text for name, text in odrel.messages() if name == "Message"]


def open_stream(odrel, url):
    odrel.menu("f", "o")
    time.sleep(0.3)
    xdotool("key", "s")
    dialog = wait_for(lambda: next(iter(odrel.other_windows()), None), what="the address dialog")
    xdotool("mousemove", "--window", dialog, 20, 20)
    time.sleep(0.2)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "20", url)
    xdotool("key", "Return")
    wait_for(lambda: dialog not in odrel.other_windows(), what="the dialog to close")


def test(track, data):
    window = sys.argv[2]
    sample = os.path.join(os.path.dirname(os.path.dirname(window)), "sample")
    truth = read_truth(os.path.join(sample, "sample-truth.txt"))
    with open(os.path.join(sample, "sample.xml"), "rb") as file:
        project = file.read()

    with Odrel(window, files={"Odrel.xml": project}, arguments=["-geometry", GEOMETRY]) as odrel:
        # A file is no stream: refused with an error before anything is opened.
        open_stream(odrel, "file:///etc/passwd")
        odrel.answer_question("Return")
        check("is not a stream" in odrel.errors(), "errors: %r" % odrel.errors())

        # No server: told at once, the program goes on.
        nobody = "http://127.0.0.1:%d/feed.mjpg" % free_port()
        started = time.monotonic()
        open_stream(odrel, nobody)
        wait_for(lambda: any(text.startswith('StreamCapture - The stream "%s" cannot be opened'
                                             % nobody) for text in messages(odrel)),
                 timeout=3, what="the message of a stream that cannot be opened")
        check(time.monotonic() - started < 3, "the refusal took %.1f s"
              % (time.monotonic() - started))

        with MjpegServer(os.path.join(sample, "sample.avi")) as server:
            open_stream(odrel, server.url)
            wait_for(lambda: RESOLUTION in odrel.messages(), what="the stream's first frame")
            odrel.click(round(truth[0][0]), round(truth[0][1]))
            # Into the bob's swing (the stream lasts 10 s), then the server goes away.
            time.sleep(7.5)
            server.stop()
        ended = wait_for(lambda: next((text for text in messages(odrel)
                                       if "ended: the server closed it" in text), None),
                         timeout=8, what="the message of the stream's end")
        check(ended == 'StreamCapture - The stream "%s" ended: the server closed it; every '
              'Record is kept' % server.url, "message %r" % ended)
        check(odrel.alive(), "odrel ended with the stream")

        odrel.keys("ctrl+e")
        odrel.choose_file("Export records", odrel.path("stream"))
        exported = odrel.path("stream.csv")
        wait_for(lambda: os.path.exists(exported), what="the CSV file")
        with open(exported, newline="") as file:
            rows = list(csv.reader(file))[1:]
        code = odrel.quit(discard=True)
        check(code == 0, "exit code %d" % code)
        # The only report is the refused address; the video library's own log lines (its
        # refused connection) are no reports.
        reports = [line for line in odrel.errors().splitlines() if line.startswith("Error: ")]
        check(len(reports) == 1 and "is not a stream" in reports[0], "reports: %r" % reports)

    check(len(rows) >= 5, "only %d Records" % len(rows))
    worst = 0.0
    for row in rows:
        x, y = float(row[4]), float(row[5])
        worst = max(worst, min(math.dist((x, y), point) for point in truth))
    xs = [float(row[4]) for row in rows]
    print("%d Records, x from %.1f to %.1f, at most %.2f px from the bob's path"
          % (len(rows), min(xs), max(xs), worst))
    check(worst <= TOLERANCE, "a Record lies %.2f px from the bob's path" % worst)
    check(max(xs) - min(xs) > 20, "the Records do not follow the swing: x from %.1f to %.1f"
          % (min(xs), max(xs)))


if __name__ == "__main__":
    sys.exit(main(test))
