"""Project files with the real program: a malformed Odrel.xml is reported and set aside, and the
program starts with a new project;
a prepared Odrel.xml is read at the start, saved under another name, opened again and saved
over, and the stages it created process the frames and are set up from the Processes menu."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from xml.etree import ElementTree

from odrel_e2e import (Odrel, check, expected_view, main, placement, view_position,
                       visible_windows, wait_for, window_name, xdotool)


def settings(project_file):
    """The settings of a saved XML project that the test compares, by element path."""
    root = ElementTree.parse(project_file).getroot()
    odrel = root.find("Odrel")
    check(odrel is not None, "no element Odrel in %s" % project_file)
    paths = {
        "M": "Scale/M", "N": "Scale/N", "Angle": "Angle",
        "Channel": "Process/Recording/DataSource/Preparation/Channel",
        "ClusterWinSize": "Process/Recording/DataSource/ClusterWinSize",
        "PixelRange": "Process/Recording/DataSource/PixelRange",
        "DrawScale": "Process/DrawScale",
        "RecordingType": "Process/Recording/RecordingType",
        "Frequency": "Process/Recording/RecordingFrequency",
    }
    values = {}
    for name, path in paths.items():
        element = odrel.find(path)
        check(element is not None, "no %s in %s" % (path, project_file))
        values[name] = element.text
    # What the Records hold, whatever the form they were stored in: each Record's time stamp
    # and the coordinates of its point.
    records = odrel.find("Process/Recording/Records")
    values["Records"] = [[(record.findtext("TimeStamp"),
                           [item.text for item in record.findall("Point/Point/item")])
                          for record in series.findall("item")]
                         for series in records.findall("item")]
    check(values["Records"] and all(values["Records"]), "no Records in %s" % project_file)
    return values


def malformed_start(binary):
    """A malformed Odrel.xml is reported in an alert before the window; once the alert is
    closed the program starts with a new project, the file set aside under another name."""
    directory = tempfile.mkdtemp(prefix="odrel-e2e-")
    with open(os.path.join(directory, "Odrel.xml"), "w") as f:
        f.write("<this is not a project")
    process = subprocess.Popen([binary], cwd=directory, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    try:
        alert = wait_for(lambda: next(iter(visible_windows(process.pid)), None),
                         what="the alert of the damaged project")
        xdotool("mousemove", "--window", alert, 20, 20)
        xdotool("key", "Return")
        window = wait_for(lambda: next((w for w in visible_windows(process.pid)
                                        if window_name(w).startswith("Odrel")), None),
                          what="the main window after the alert")
        check(process.poll() is None, "the program ended after the alert")
        check(window_name(window) == "Odrel", "title %r" % window_name(window))
        entries = sorted(os.listdir(directory))
        check(len(entries) == 1 and re.fullmatch(r"Odrel\.xml\.damaged-\d{8}T\d{6}", entries[0]),
              "directory after the start: %r" % entries)
        with open(os.path.join(directory, entries[0])) as f:
            check(f.read() == "<this is not a project", "the damaged file was changed")
        xdotool("mousemove", "--window", window, 320, 240)
        xdotool("key", "alt+f")
        time.sleep(0.3)
        xdotool("key", "q")
        stdout, stderr = process.communicate(timeout=10)
    finally:
        if process.poll() is None:
            process.kill()
        shutil.rmtree(directory, ignore_errors=True)
    check(process.returncode == 0, "exit code %d after a malformed Odrel.xml" % process.returncode)
    check(stderr.decode().startswith("Error: Application::loadProject - the project file is "
                                      "damaged"), "standard error: %r" % stderr)
    check("set aside as" in stdout.decode(), "standard output: %r" % stdout)
    print("malformed start:", stderr.decode())


def test(binary, data):
    malformed_start(binary)

    # A project with settings away from the defaults and two recorded series (a seed of the
    # fuzzer); its first byte names the archive kind.
    fuzz = os.path.join(os.path.dirname(data), "fuzz", "corpus", "recorded.xml")
    with open(fuzz, "rb") as f:
        prepared = f.read()[1:]
    picture = os.path.join(data, "aero1.jpg")
    with Odrel(binary, files={"Odrel.xml": prepared}) as odrel:
        original = settings(odrel.path("Odrel.xml"))
        check(original["Channel"] == "BGR" and float(original["M"]) == 50.0 and
              original["DrawScale"] == "1", "unexpected prepared project: %r" % original)

        # Save Project As writes the loaded settings and records under a new name.
        odrel.keys("ctrl+shift+s")
        odrel.choose_file("Save project file", odrel.path("copy.xml"))
        wait_for(lambda: os.path.exists(odrel.path("copy.xml")), what="copy.xml")
        check(settings(odrel.path("copy.xml")) == original, "copy.xml differs from Odrel.xml")
        wait_for(lambda: odrel.title() == "Odrel - " + odrel.path("copy.xml"),
                 what="the title naming copy.xml")

        # Open Project reads it back; Save Project writes it again without a question: it is
        # the project's own file.
        os.rename(odrel.path("Odrel.xml"), odrel.path("original.xml"))
        odrel.keys("ctrl+p")
        odrel.choose_file("Open a project file", odrel.path("copy.xml"))
        before = os.stat(odrel.path("copy.xml")).st_mtime_ns
        time.sleep(0.05)
        odrel.keys("ctrl+s")
        wait_for(lambda: os.stat(odrel.path("copy.xml")).st_mtime_ns != before,
                 what="copy.xml written again")
        check(not odrel.other_windows(), "a question came with saving the project's own file")
        check(settings(odrel.path("copy.xml")) == original, "copy.xml changed after reopening")

        # The loaded preparation has "No Filter" in every slot: the picture is shown unfiltered,
        # and the loaded Output draws the scale bar.
        odrel.open_image(picture)
        plain = expected_view(picture, 640, 456, filtered=False)
        odrel.wait_for_view(plain, 2.0, "the unfiltered picture")

        def scale_drawn():
            view = odrel.view()
            # The bar runs down from (64, 48) of the 640 x 480 frame, shown 608 x 456 from x 16.
            r, g, b = view.pixel(*view_position((64, 240), (0, 0, 640, 480),
                                                placement(640, 480, 640, 456)))
            return g > 200 and r < 60 and b < 60

        wait_for(scale_drawn, what="the scale bar drawn by the loaded Output")

        # The Processes entry opens the dialog of the Output that draws the frames: unticking
        # "Draw Scale" there removes the bar half a second later.
        odrel.keys("alt+s")
        time.sleep(0.3)
        for key in ("Down", "Down", "Down", "Right", "Down", "Down", "Down", "Return"):
            xdotool("key", key)
            time.sleep(0.15)
        dialog = wait_for(lambda: next((w for w in odrel.other_windows()), None),
                          what="the Output dialog")
        xdotool("mousemove", "--window", dialog, 170, 36)
        xdotool("click", 1)
        wait_for(lambda: not scale_drawn(), what="the scale bar removed from the frames")
        # A set-up dialog that is still shown keeps the program running: close it first.
        xdotool("mousemove", "--window", dialog, 170, 60)
        xdotool("key", "Escape")
        wait_for(lambda: dialog not in odrel.other_windows(), what="the Output dialog to close")
        # The scale bar's switch is a setting that is not saved: Quit asks.
        code = odrel.quit(discard=True)
        check(code == 0, "exit code %d" % code)


if __name__ == "__main__":
    sys.exit(main(test))
