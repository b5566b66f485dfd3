"""The output stage in the real program: the picked point is drawn green where it was clicked,
the scale dialog opens with the default scale, and ticking "Draw Scale" in the output dialog
draws the scale bar."""

import os
import subprocess
import sys
import time

from odrel_e2e import Odrel, check, main, placement, view_position, wait_for, window_name, xdotool


def green(pixel):
    r, g, b = pixel
    return g > 200 and r < 80 and b < 80


def field_text(window, x, y):
    """The text of the input at (x, y) of a dialog, read through the clipboard."""
    xdotool("mousemove", "--window", window, x, y)
    xdotool("click", 1)
    for key in ("ctrl+a", "ctrl+c"):
        xdotool("key", key)
    time.sleep(0.2)
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                          text=True, timeout=5).stdout


def open_processes_entry(odrel, downs):
    odrel.keys("alt+s")
    time.sleep(0.3)
    for key in ["Down"] * 3 + ["Right"] + ["Down"] * downs + ["Return"]:
        xdotool("key", key)
        time.sleep(0.15)


def test(binary, data):
    picture = os.path.join(data, "aero1.jpg")
    with Odrel(binary) as odrel:
        odrel.open_image(picture)
        wait_for(lambda: not odrel.view().is_uniform(), what="the picture in the view")

        # The 640 x 480 picture lies 608 x 456 from x 16 of the 640 x 456 view. A click on the
        # view pixel that shows the picture point (200, 157) picks it, and the point is drawn
        # there.
        part = (0, 0, 640, 480)
        area = placement(640, 480, 640, 456)
        point = view_position((200, 157), part, area)
        check(point == (206, 149), "the picture point (200, 157) is shown at %r" % (point,))
        odrel.click(*point)
        wait_for(lambda: green(odrel.view().pixel(*point)), what="the green point")
        check(not green(odrel.view().pixel(point[0], point[1] + 21)),
              "the point is larger than drawn")

        # The scale dialog shows the default scale.
        odrel.keys("alt+s")
        time.sleep(0.3)
        xdotool("key", "s")
        scale = wait_for(lambda: next((w for w in odrel.other_windows()
                                       if window_name(w) == "Scale Setup"), None),
                         what="the scale dialog")
        values = [field_text(scale, 170, y) for y in (12, 36, 84)]
        check(values == ["120", "1600", "45"], "the scale dialog shows %r" % values)
        xdotool("mousemove", "--window", scale, 20, 20)
        xdotool("key", "Escape")
        wait_for(lambda: scale not in odrel.other_windows(), what="the scale dialog to close")

        # Ticking "Draw Scale" in the output dialog draws the bar from (64, 48) of the frame.
        bar = view_position((64, 240), part, area)
        check(not green(odrel.view().pixel(*bar)), "the scale bar is drawn before it is ticked")
        open_processes_entry(odrel, 3)
        dialog = wait_for(lambda: next((w for w in odrel.other_windows()
                                        if window_name(w) == "Output"), None),
                          what="the output dialog")
        xdotool("mousemove", "--window", dialog, 170, 36)
        xdotool("click", 1)
        wait_for(lambda: green(odrel.view().pixel(*bar)), what="the scale bar")
        xdotool("key", "Escape")
        wait_for(lambda: dialog not in odrel.other_windows(), what="the output dialog to close")
        # The scale bar's switch is a setting that is not saved: Quit asks.
        check(odrel.quit(discard=True) == 0, "exit code after Quit")
        names = [name for name, _ in odrel.messages()]
        check(names.count("Message") >= 2, "messages: %r" % odrel.messages())


if __name__ == "__main__":
    sys.exit(main(test))
