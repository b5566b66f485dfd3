"""The Video menu on the bundled sample, with the keys a user presses: the video opens paused
on frame 1, Space plays and pauses, the Right and Left arrows step one frame, Home and End go to
the first and the last frame, Ctrl+G goes to a frame. The status line's text is also written to the
message log as a "Playback" item whenever the state changes; the view must show exactly the
frame named there, compared with the frame decoded by reading the video from its start (no
seeking)."""

import os
import re
import subprocess
import sys
import tempfile
import time

from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, expected_view, main, wait_for, \
    xdotool

GEOMETRY = "640x%d+0+0" % (480 + MENU_HEIGHT + BOTTOM_HEIGHT)
FRAMES = 250
# Mean difference per channel from the picture decoded directly and prepared as the program
# prepares it: measured 0.00 (the same pixels); frames 24 apart differ by 2 to 3.
TOLERANCE = 0.5
STATUS = re.compile(r"frame (\d+) / (\d+) \u00b7 (\d+\.\d{3}) s \u00b7 (.+)")


def playback(odrel):
    """The parsed "Playback" items: (frame number from 1, count, seconds text, state)."""
    items = []
    for name, text in odrel.messages():
        if name == "Playback":
            match = STATUS.fullmatch(text)
            check(match is not None, "status %r" % text)
            items.append((int(match[1]), int(match[2]), match[3], match[4]))
    return items


def wait_for_status(odrel, predicate, what):
    return wait_for(lambda: next((s for s in reversed(playback(odrel)) if predicate(s)), None),
                    what=what)


def wait_for_new_status(odrel, since, predicate, what):
    """The newest status after the first since ones that predicate takes."""
    return wait_for(lambda: next((s for s in reversed(playback(odrel)[since:]) if predicate(s)),
                                 None), what=what)


def decoded(video, index, directory):
    """Frame index (from 0) of the video as a picture file."""
    path = os.path.join(directory, "frame-%d.ppm" % index)
    subprocess.run([os.environ["ODREL_FRAME_DUMP"], video, str(index), path], check=True)
    return path


def check_view_shows(odrel, video, number, directory):
    picture = decoded(video, number - 1, directory)
    difference = odrel.wait_for_view(expected_view(picture, 640, 480), TOLERANCE,
                                     "frame %d in the view" % number)
    # Frames further away differ visibly: the comparison can tell frames apart.
    other = decoded(video, number + 24 if number < 150 else number - 24, directory)
    far = odrel.view().mean_difference(expected_view(other, 640, 480))
    print("frame %d: mean difference %.2f, %.2f from a frame 24 away" % (number, difference, far))
    check(far > difference, "the view is as close to another frame")


def test(binary, data):
    sample = os.path.join(os.path.dirname(os.path.dirname(binary)), "sample")
    video = os.path.join(sample, "sample.avi")
    with tempfile.TemporaryDirectory() as scratch, \
            Odrel(binary, arguments=["-geometry", GEOMETRY, video]) as odrel:
        wait_for(lambda: ("Message", "Resolution of image is W x H = 640 x 480 [px]")
                 in odrel.messages(), what="the first frame")
        opened = wait_for_status(odrel, lambda s: True, "the first frame's status")
        check(opened == (1, FRAMES, "0.000", "paused \u00b7 Space plays"), "opened: %s"
              % (opened,))
        time.sleep(0.5)
        check(playback(odrel)[-1] == opened, "frames went on: %s" % (playback(odrel)[-1],))
        odrel.keys("space")
        wait_for_status(odrel, lambda s: s[3] == "playing", "playing")
        # The pendulum is still for the first 100 frames, so comparing there tells nothing:
        # wait until it swings.
        # A slow build (the sanitizers' under load) plays fewer frames in that time: it plays on
        # until the pause lies in the swing.
        time.sleep(4.5)
        for attempt in range(8):
            since = len(playback(odrel))
            odrel.keys("space")
            paused = wait_for_new_status(odrel, since, lambda s: s[3] == "paused", "the pause")
            number = paused[0]
            if number > 100:
                break
            since = len(playback(odrel))
            odrel.keys("space")
            wait_for_new_status(odrel, since, lambda s: s[3] == "playing", "playing on")
            time.sleep(1.0)
        check(paused[1] == FRAMES and 100 < number < FRAMES - 10, "paused at %s" % (paused,))
        print("paused at frame %d" % number)
        # Nothing moves while paused.
        time.sleep(0.5)
        check(playback(odrel)[-1] == paused, "frames went on: %s" % (playback(odrel)[-1],))
        check_view_shows(odrel, video, number, scratch)

        for step in range(1, 4):
            odrel.keys("Right")
            wait_for_status(odrel, lambda s: s[0] == number + step, "step %d" % step)
        stepped = playback(odrel)[-1]
        check(stepped == (number + 3, FRAMES, "%.3f" % ((number + 2) / 25.0), "paused"),
              "after three steps: %s" % (stepped,))
        check_view_shows(odrel, video, number + 3, scratch)

        odrel.keys("Left")
        back = wait_for_status(odrel, lambda s: s[0] == number + 2, "a step back")
        check(back == (number + 2, FRAMES, "%.3f" % ((number + 1) / 25.0), "paused"),
              "after a step back: %s" % (back,))
        check_view_shows(odrel, video, number + 2, scratch)
        # The status of frame 1 when playing started is older; only a new one is the answer.
        since = len(playback(odrel))
        odrel.keys("Home")
        first = wait_for_new_status(odrel, since, lambda s: s[0] == 1, "the first frame")
        check(first == (1, FRAMES, "0.000", "paused"), "at the start: %s" % (first,))
        odrel.keys("End")
        last = wait_for_status(odrel, lambda s: s[0] == FRAMES, "the last frame")
        check(last == (FRAMES, FRAMES, "%.3f" % ((FRAMES - 1) / 25.0), "end of the video"),
              "at the end: %s" % (last,))
        check_view_shows(odrel, video, FRAMES, scratch)
        odrel.keys("Left")
        wait_for_status(odrel, lambda s: s[0] == FRAMES - 1 and s[3] == "paused",
                        "a step back from the end")

        # Go to frame 100 through its dialog: the number typed over the one it proposes.
        odrel.keys("ctrl+g")
        dialog = wait_for(lambda: next(iter(odrel.other_windows()), None), what="the dialog")
        xdotool("mousemove", "--window", dialog, 20, 20)
        time.sleep(0.2)
        for key in ("ctrl+a", "1", "0", "0", "Return"):
            xdotool("key", key)
        sought = wait_for_status(odrel, lambda s: s[0] == 100, "frame 100")
        check(sought == (100, FRAMES, "3.960", "paused"), "after going to frame 100: %s"
              % (sought,))
        check_view_shows(odrel, video, 100, scratch)

        # Space plays on from there.
        odrel.keys("space")
        wait_for_status(odrel, lambda s: s[3] == "playing", "playing again")
        ended = wait_for(lambda: next((text for name, text in odrel.messages()
                                       if name == "Message" and text.startswith("End of")), None),
                         timeout=60, what="the end of the video")
        check(ended.startswith("End of the video after"), ended)
        check(playback(odrel)[-1][:2] == (FRAMES, FRAMES), "at the end: %s"
              % (playback(odrel)[-1],))
        code = odrel.quit()
        check(code == 0, "exit code %d" % code)
        check(odrel.errors() == "", "reports: %r" % odrel.errors())


if __name__ == "__main__":
    sys.exit(main(test))
