"""A point followed through a numbered picture sequence until the lights go out, with the keys a
user presses: the sequence is paused on its first picture, the point is clicked, and the Right
arrow steps through the pictures. While the texture moves the point is drawn green where it is
and the status line tells how the tracking goes; once the pictures are dark the point is drawn
red where it was last seen, the status line changes, and the log says "The point was lost"."""

import math
import os
import sys
import tempfile

from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, main, wait_for

WIDTH, HEIGHT = 640, 480
GEOMETRY = "%dx%d+0+0" % (WIDTH, HEIGHT + MENU_HEIGHT + BOTTOM_HEIGHT)
MOVING = 5      # textured pictures, each 2 px further right than the one before
DARK = 3        # black pictures after them
STEP = 2
POINT = (320, 240)
GREEN = (0, 255, 0)
RED = (255, 0, 0)


def texture_row(y, shift):
    """One row of a smooth grey texture with gradients in every direction, moved right."""
    row = bytearray()
    for x in range(WIDTH):
        u = x - shift
        value = 128 + 50 * math.sin(u * 0.21 + y * 0.05) * math.cos(y * 0.17 - u * 0.03) \
            + 40 * math.sin(u * 0.071 - y * 0.113)
        level = max(0, min(255, int(value)))
        row += bytes((level, level, level))
    return row


def write_sequence(directory):
    """The pictures as a numbered sequence of PPM files; returns the first one's name."""
    names = []
    for index in range(MOVING + DARK):
        name = os.path.join(directory, "lights_%06d.ppm" % (index + 1))
        with open(name, "wb") as file:
            file.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT))
            if index < MOVING:
                for y in range(HEIGHT):
                    file.write(texture_row(y, STEP * index))
            else:
                file.write(bytes(WIDTH * HEIGHT * 3))
        names.append(name)
    return names[0]


def status_line(odrel):
    shot = odrel.screenshot()
    return shot.crop(0, shot.height - BOTTOM_HEIGHT + 18, shot.width, BOTTOM_HEIGHT - 18)


def pictures_shown(odrel):
    return sum(1 for name, _ in odrel.messages()
               if name == "Message" and _.startswith("Resolution"))


def test(binary, data):
    with tempfile.TemporaryDirectory() as scratch:
        first = write_sequence(scratch)
        with Odrel(binary, arguments=["-geometry", GEOMETRY, first]) as odrel:
            wait_for(lambda: pictures_shown(odrel) > 0, what="the first picture")
            # The sequence opens paused on its first picture.
            wait_for(lambda: any(name == "Playback" and "paused" in text
                                 for name, text in odrel.messages()), what="the pause")
            empty = status_line(odrel)
            odrel.click(*POINT)
            for step in range(1, MOVING):
                odrel.keys("Right")
                x = POINT[0] + STEP * step
                wait_for(lambda: odrel.view().pixel(x, POINT[1]) == GREEN,
                         what="the point drawn green at %d in picture %d" % (x, step + 1))
            tracking = status_line(odrel)
            check(tracking.mean_difference(empty) > 1.0,
                  "the status line shows nothing of the tracking")
            last = (POINT[0] + STEP * (MOVING - 1), POINT[1])
            for step in range(DARK):
                odrel.keys("Right")
            wait_for(lambda: ("Message", "The point was lost") in odrel.messages(),
                     what="the message of the lost point")
            wait_for(lambda: odrel.view().pixel(*last) == RED,
                     what="the lost point drawn red at %s" % (last,))
            lost = status_line(odrel)
            check(lost.mean_difference(tracking) > 1.0,
                  "the status line does not change when the point is lost")
            messages = [text for name, text in odrel.messages() if name == "Message"]
            check(messages.count("The point was lost") == 1, "messages: %s" % messages)
            code = odrel.quit()
            check(code == 0, "exit code %d" % code)
            check(odrel.errors() == "", "reports: %r" % odrel.errors())


if __name__ == "__main__":
    sys.exit(main(test))
