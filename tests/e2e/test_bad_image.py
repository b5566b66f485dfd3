"""A picture file that cannot be read is reported, and the program goes on working."""

import os
import sys

from odrel_e2e import Odrel, check, expected_view, main, wait_for, xdotool


def test(binary, data):
    picture = os.path.join(data, "aero1.jpg")
    with Odrel(binary) as odrel:
        bad = odrel.path("bad.jpg")
        with open(bad, "wb") as f:
            f.write(b"this is no picture")
        odrel.open_image(bad)
        wait_for(lambda: "Error: Image - C'tor failed" in odrel.errors(),
                 what="the error on standard error")
        alert = wait_for(lambda: odrel.other_windows(), what="the alert box")[0]
        check(odrel.alive(), "odrel ended after the error")
        # The alert box opens under the pointer; Return presses its button.
        xdotool("mousemove", "--window", alert, 20, 20)
        xdotool("key", "Return")
        wait_for(lambda: not odrel.other_windows(), what="the alert box to close")
        check(odrel.errors() == "Error: Image - C'tor failed\n",
              "standard error: %r" % odrel.errors())

        odrel.open_image(picture)
        odrel.wait_for_view(expected_view(picture, 640, 456), 2.0, "the picture after the error")
        check(odrel.quit() == 0, "exit code after Quit")


if __name__ == "__main__":
    sys.exit(main(test))
