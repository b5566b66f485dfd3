"""Nothing recorded is lost without a question: on the bundled sample the bob is clicked, the
sample plays until two Records are taken, it is paused and the bob picked again, which leaves
those Records in a finished series and nothing in progress. Escape on the main window leaves the
program running; File/Quit asks whether to save; Escape there cancels and the program goes on;
File/Quit again and Return ("Save": Odrel.xml is the project's own file, so it is saved over
without a second question) writes the finished series into Odrel.xml and ends the program
with 0."""

import os
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

from odrel_e2e import (BOTTOM_HEIGHT, MENU_HEIGHT, Failure, Odrel, check, main, read_truth,
                       wait_for)

GEOMETRY = "640x%d+0+0" % (480 + MENU_HEIGHT + BOTTOM_HEIGHT)


def saved_series(path):
    """The number of Records in every saved series of an XML project."""
    records = ElementTree.parse(path).getroot().find(".//Records")
    check(records is not None, "no Records in the saved project")
    return [len(items.findall("item")) for items in records.findall("item")]


def test(binary, data):
    sample = os.path.join(os.path.dirname(os.path.dirname(binary)), "sample")
    truth = read_truth(os.path.join(sample, "sample-truth.txt"))
    with open(os.path.join(sample, "sample.xml"), "rb") as file:
        sample_project = file.read()
    with Odrel(binary, files={"Odrel.xml": sample_project},
               arguments=["-geometry", GEOMETRY, os.path.join(sample, "sample.avi")]) as odrel:
        wait_for(lambda: ("Message", "Resolution of image is W x H = 640 x 480 [px]")
                 in odrel.messages(), what="the first frame")
        bob = round(truth[0][0]), round(truth[0][1])
        odrel.click(*bob)
        # The video opens paused on its first frame; Space plays it.
        odrel.keys("space")

        def offsets():
            return sum(1 for name, _ in odrel.messages() if name == "Offset")

        wait_for(lambda: offsets() >= 2, timeout=30, what="two Records")
        odrel.keys("space")
        wait_for(lambda: any(name == "Playback" and text.endswith("paused")
                             for name, text in odrel.messages()), what="the pause")
        recorded = offsets()
        # A new pick closes the series: its Records are in a finished series, and the new one
        # holds only its seed, which a project does not store.
        odrel.click(*bob)
        time.sleep(0.3)
        original = os.stat(odrel.path("Odrel.xml")).st_mtime_ns

        odrel.keys("Escape")
        time.sleep(1.0)
        check(odrel.alive(), "Escape ended the program")
        check(odrel.other_windows() == [], "Escape opened a window")

        odrel.menu("f", "q")
        odrel.answer_question("Escape")
        # The main window is shown again, as a new window of the display.
        odrel.window = wait_for(odrel._main_window, what="the main window again")
        time.sleep(0.5)
        check(odrel.alive(), "the program ended although the question was cancelled")
        check(os.stat(odrel.path("Odrel.xml")).st_mtime_ns == original,
              "Odrel.xml was written although the question was cancelled")

        odrel.menu("f", "q")
        odrel.answer_question("Return")
        try:
            code = odrel.process.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("odrel did not end after Save")
        check(code == 0, "exit code %d" % code)
        check(odrel.errors() == "", "reports: %r" % odrel.errors())
        series = saved_series(odrel.path("Odrel.xml"))
        check(len(series) == 1 and series[0] >= 2 and series[0] >= recorded,
              "saved series %r after %d Records" % (series, recorded))


if __name__ == "__main__":
    sys.exit(main(test))
