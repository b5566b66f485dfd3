"""The threads the imaging library works on inside the program: one for one point of a picture
by default, as many as --threads says, or as its own variable OPENCV_FOR_THREADS_NUM asks for:
a picture is opened and followed through the whole frame path (filters, tracking, the view's
scaling), and the program's threads are counted. The pick also starts the journal of the
Records, which commits on a thread of its own."""

import os
import sys

from odrel_e2e import Odrel, check, expected_view, main, wait_for

# Mean difference per channel between the screen and the reference (see test_image_view).
TOLERANCE = 2.0
# The journal's thread (process/records/RecordJournal), besides the program's own.
JOURNAL = 1


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def count_after_frames(binary, data, workers, arguments=()):
    picture = os.path.join(data, "aero1.jpg")
    environment = {"OPENCV_FOR_THREADS_NUM": workers}
    with Odrel(binary, arguments=[*arguments, picture], environment=environment) as odrel:
        odrel.wait_for_view(expected_view(picture, 640, 456), TOLERANCE, "the picture")
        # A click processes the picture again with the point followed.
        odrel.click(320, 228)
        wait_for(lambda: ("Message", "A new Origin was set") in odrel.messages(),
                 what='the message "A new Origin was set"')
        count = threads(odrel.process.pid)
        check(odrel.errors() == "", "reports: %r" % odrel.errors())
        check(odrel.quit() == 0, "exit code after Quit")
    return count


def workers_to_ask_for():
    """Up to 4 threads, but no more than the cores the program may run on: the threading library
    caps its pool at the machine's cores and says so on standard error, which the test holds
    empty."""
    return min(4, len(os.sched_getaffinity(0)))


def test(binary, data):
    one = count_after_frames(binary, data, None, ["--threads", "1"])
    print("threads with --threads 1: %d" % one)
    check(one == 1 + JOURNAL, "%d threads with --threads 1" % one)
    alone = count_after_frames(binary, data, None)
    print("threads without the variable: %d" % alone)
    check(alone == 1 + JOURNAL, "%d threads without the variable" % alone)
    workers = workers_to_ask_for()
    given = count_after_frames(binary, data, None, ["--threads", str(workers)])
    print("threads with --threads %d: %d" % (workers, given))
    check(given == workers + JOURNAL, "%d threads with --threads %d" % (given, workers))
    asked = count_after_frames(binary, data, str(workers))
    print("threads with OPENCV_FOR_THREADS_NUM=%d: %d" % (workers, asked))
    if workers > 1:
        check(1 + JOURNAL < asked <= workers + JOURNAL, "%d threads with OPENCV_FOR_THREADS_NUM=%d" % (asked, workers))
    else:
        # On one core the library has no second thread to start.
        check(asked == 1 + JOURNAL, "%d threads with OPENCV_FOR_THREADS_NUM=1 on one core" % asked)


if __name__ == "__main__":
    sys.exit(main(test))
