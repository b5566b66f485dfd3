"""The command line: odrel [toolkit options] [FILE]. Anything else is refused with the usage
text and exit code 2; a file that does not exist is reported and the program goes on; a
picture named after toolkit options is shown in a window of the asked geometry."""

import os
import subprocess
import sys
import tempfile
import time

from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, expected_view, main, wait_for, window_name, \
    xdotool

# Mean difference per channel between the screen and the reference (see test_image_view).
TOLERANCE = 2.0


def refused(binary, arguments, reason):
    with tempfile.TemporaryDirectory(prefix="odrel-e2e-") as directory:
        result = subprocess.run([binary, *arguments], cwd=directory, capture_output=True,
                                text=True, timeout=30, stdin=subprocess.DEVNULL)
        check(os.listdir(directory) == [], "%s: files written" % arguments)
    check(result.returncode == 2, "%s: exit code %s" % (arguments, result.returncode))
    check(result.stderr.startswith("Error: " + reason + "\nUsage: odrel [toolkit options] [FILE]"),
          "%s: standard error %r" % (arguments, result.stderr))
    check("-g[eometry]" in result.stderr, "the toolkit's options are not listed")
    check(result.stdout == "", "%s: standard output %r" % (arguments, result.stdout))


def missing_file_is_reported(binary):
    with Odrel(binary, arguments=["missing.avi"]) as odrel:
        alert = wait_for(lambda: next(iter(odrel.other_windows()), None), what="the alert box")
        text = 'Application::openFile - No such file "missing.avi"'
        wait_for(lambda: "Error: " + text in odrel.errors(), what="the report on standard error")
        xdotool("mousemove", "--window", alert, 20, 20)
        time.sleep(0.2)
        xdotool("key", "Return")
        wait_for(lambda: alert not in odrel.other_windows(), what="the alert box to close")
        time.sleep(0.5)
        check(odrel.alive(), "the program ended after the report")
        check(window_name(odrel.window) == "Odrel", "the main window is gone")
        check(odrel.errors().count("Error: ") == 1, "reports: %r" % odrel.errors())
        code = odrel.quit()
        check(code == 0, "exit code %d after Quit" % code)


def picture_is_opened(binary, data):
    picture = os.path.join(data, "aero1.jpg")  # 640 x 480
    geometry = "640x%d+0+0" % (480 + MENU_HEIGHT + BOTTOM_HEIGHT)
    with Odrel(binary, arguments=["-geometry", geometry, picture]) as odrel:
        shown = xdotool("getwindowgeometry", "--shell", odrel.window)
        check("WIDTH=640" in shown and "HEIGHT=%d" % (480 + MENU_HEIGHT + BOTTOM_HEIGHT) in shown,
              "the window's geometry: %s" % shown)
        difference = odrel.wait_for_view(expected_view(picture, 640, 480), TOLERANCE,
                                         "the picture in the view")
        print("picture from the command line: mean difference %.2f" % difference)
        check(odrel.errors() == "", "reports: %r" % odrel.errors())


def test(binary, data):
    refused(binary, ["-nonsense"], 'unknown option or option without its value: "-nonsense"')
    refused(binary, ["--help"], 'unknown option or option without its value: "--help"')
    refused(binary, ["-geometry"], 'unknown option or option without its value: "-geometry"')
    refused(binary, ["a.avi", "b.avi"], 'more than one file: "a.avi" and "b.avi"')
    missing_file_is_reported(binary)
    picture_is_opened(binary, data)


if __name__ == "__main__":
    sys.exit(main(test))
