"""Records survive a crash: on the bundled sample the bob is clicked and the program records a
while, then it is killed with SIGKILL. Started again in the same directory, it asks whether to
recover the Records of its project's journal; Return answers "Recover", Ctrl+S saves the project
(Odrel.xml, its own file) and retires the journal. The saved project holds every Record the
program had shown as an "Offset" at least 1 s before the kill, identical (stamps and positions)
to what the journal held."""

import os
import re
import shutil
import signal
import sqlite3
import struct
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from odrel_e2e import BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, main, read_truth, wait_for

GEOMETRY = "640x%d+0+0" % (480 + MENU_HEIGHT + BOTTOM_HEIGHT)


def journal_series(directory):
    """The series of the journal Odrel.xml.journal as [(stamp, (x, y) of its first point)],
    read from a copy, so that reading changes nothing of the journal itself."""
    copy = tempfile.mkdtemp(prefix="odrel-journal-")
    try:
        for suffix in ("", "-wal"):
            source = os.path.join(directory, "Odrel.xml.journal" + suffix)
            if os.path.exists(source):
                shutil.copy(source, os.path.join(copy, "Odrel.xml.journal" + suffix))
        database = sqlite3.connect(os.path.join(copy, "Odrel.xml.journal"))
        try:
            series = {}
            for number, stamp, points in database.execute(
                    "SELECT series, stamp, points FROM records ORDER BY series, idx"):
                check(len(points) >= 20, "a Record without points in the journal")
                _, x, y = struct.unpack("<Idd", points[:20])
                series.setdefault(number, []).append((stamp, (x, y)))
            return [series[number] for number in sorted(series)]
        finally:
            database.close()
    finally:
        shutil.rmtree(copy, ignore_errors=True)


def saved_series(path):
    """The series of an XML project as [(stamp, (x, y) of its first point)]."""
    records = ElementTree.parse(path).getroot().find(".//Records")
    check(records is not None, "no Records in the saved project")
    result = []
    for items in records.findall("item"):
        series = []
        for record in items.findall("item"):
            point = record.find("Point")
            numbers = [float(leaf.text) for leaf in point.iter()
                       if len(leaf) == 0 and leaf.text and
                       re.fullmatch(r"[-+0-9.eE]+", leaf.text.strip())]
            check(len(numbers) >= 2, "a saved Record without its point")
            series.append((record.find("TimeStamp").text, tuple(numbers[-2:])))
        result.append(series)
    return result


def test(binary, data):
    sample = os.path.join(os.path.dirname(os.path.dirname(binary)), "sample")
    truth = read_truth(os.path.join(sample, "sample-truth.txt"))
    with open(os.path.join(sample, "sample.xml"), "rb") as file:
        sample_project = file.read()
    with Odrel(binary, files={"Odrel.xml": sample_project},
               arguments=["-geometry", GEOMETRY, os.path.join(sample, "sample.avi")]) as first:
        wait_for(lambda: ("Message", "Resolution of image is W x H = 640 x 480 [px]")
                 in first.messages(), what="the first frame")
        first.click(round(truth[0][0]), round(truth[0][1]))
        # The video opens paused: Space plays it.
        first.keys("space")

        def offsets():
            return sum(1 for name, _ in first.messages() if name == "Offset")

        wait_for(lambda: offsets() >= 5, timeout=30, what="five Records")
        time.sleep(1.0)
        # Every Record shown by now is at least 1 s old at the kill.
        recorded = offsets()
        time.sleep(1.2)
        first.process.send_signal(signal.SIGKILL)
        first.process.wait()
        journaled = journal_series(first.directory)
        check(len(journaled) == 1, "journal series %r" % [len(s) for s in journaled])
        # The seed of the pick, then one Record an "Offset".
        check(len(journaled[0]) >= recorded + 1,
              "%d Records journaled, %d recorded 1 s before the kill"
              % (len(journaled[0]), recorded + 1))
        check(os.path.exists(first.path("Odrel.xml.journal")), "the journal is gone")

        second = Odrel(binary, arguments=["-geometry", GEOMETRY])
        # Started again where the first ran: the same project, the same journal.
        shutil.rmtree(second.directory)
        second.directory = first.directory
        with second:
            # The question comes once the window shows; Return takes "Recover".
            second.answer_question("Return")
            second.keys("ctrl+s")
            wait_for(lambda: not os.path.exists(second.path("Odrel.xml.journal")),
                     what="the journal to be retired")
            saved = saved_series(second.path("Odrel.xml"))
            check(saved == journaled,
                  "saved %r, journaled %r" % ([len(s) for s in saved],
                                              [len(s) for s in journaled]))
            code = second.quit()
            check(code == 0, "exit code %d" % code)
            check(second.errors() == "", "reports: %r" % second.errors())


if __name__ == "__main__":
    sys.exit(main(test))
