"""Drives the real odrel program on the current X display for the end-to-end tests.

Without a window manager the keyboard focus follows the pointer, so keys are sent after the
pointer was moved over the window that must receive them. Everything that takes time is awaited
by polling with a deadline.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

MENU_HEIGHT = 24
# Below the view: the position slider (18) and the status line (20).
BOTTOM_HEIGHT = 38


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout=10.0, what="a condition"):
    """Polls predicate until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def recording_every_frame(project_file):
    """The project file's text with a recording frequency above every frame rate, so that every
    frame in which a point moves gets its Record."""
    with open(project_file) as file:
        project, count = re.subn(r"<RecordingFrequency>[^<]*</RecordingFrequency>",
                                 "<RecordingFrequency>1000</RecordingFrequency>", file.read())
    check(count == 1, "no recording frequency in %s" % project_file)
    return project


def xdotool(*args):
    result = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True)
    return result.stdout.strip()


def window_name(window):
    return xdotool("getwindowname", window)


def top_level_windows():
    """The ids of the children of the root window, in stacking order."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True,
                          text=True).stdout
    return [int(line.split()[0], 16) for line in tree.splitlines()
            if line.strip().startswith("0x")]


def visible_windows(pid):
    """The shown top-level windows of the process (not its nested windows such as the view)."""
    mine = {int(w) for w in xdotool("search", "--onlyvisible", "--pid", pid).split()}
    return [w for w in top_level_windows() if w in mine]



def read_truth(path):
    """The true centre of the sample's bob in every frame, frame 1 first, from its truth file."""
    points = []
    with open(path) as file:
        for line in file:
            if line.startswith("#") or not line.strip():
                continue
            frame, x, y = line.split()
            check(int(frame) == len(points) + 1, "the true path is out of order at " + frame)
            points.append((float(x), float(y)))
    return points


class Picture:
    """An 8-bit RGB picture (read from binary PPM)."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @staticmethod
    def from_ppm(data):
        fields = []
        position = 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            if data[position:position + 1] == b"#":
                position = data.index(b"\n", position)
                continue
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        check(fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        pixels = data[position + 1:position + 1 + width * height * 3]
        check(len(pixels) == width * height * 3, "truncated PPM")
        return Picture(width, height, pixels)

    @staticmethod
    def filled(width, height, colour):
        return Picture(width, height, bytes(colour) * (width * height))

    def pasted(self, other, x, y):
        """This picture with other drawn over it, its top left corner at (x, y)."""
        pixels = bytearray(self.pixels)
        for row in range(other.height):
            start = ((y + row) * self.width + x) * 3
            pixels[start:start + other.width * 3] = \
                other.pixels[row * other.width * 3:(row + 1) * other.width * 3]
        return Picture(self.width, self.height, bytes(pixels))

    def crop(self, x, y, width, height):
        rows = [self.pixels[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3]
                for r in range(height)]
        return Picture(width, height, b"".join(rows))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def mean_difference(self, other):
        check((self.width, self.height) == (other.width, other.height),
              "sizes differ: %dx%d and %dx%d" % (self.width, self.height, other.width,
                                                 other.height))
        total = sum(abs(a - b) for a, b in zip(self.pixels, other.pixels))
        return total / len(self.pixels)

    def is_uniform(self):
        first = self.pixels[:3]
        return self.pixels == first * (self.width * self.height)


# The colour of the bands the view draws around the picture.
BAND = (32, 32, 32)


def placement(part_width, part_height, view_width, view_height):
    """Where the view shows a part (the picture or a zoom) of the given size: the largest
    rectangle of the part's shape inside the view, its free side rounded to the nearest whole
    pixel, centred with the odd pixel of a band to the right or below; (x, y, width, height)."""
    if part_width * view_height >= part_height * view_width:
        width = view_width
        height = (2 * part_height * view_width + part_width) // (2 * part_width)
    else:
        height = view_height
        width = (2 * part_width * view_height + part_height) // (2 * part_height)
    return ((view_width - width) // 2, (view_height - height) // 2, width, height)


def view_position(point, part, area):
    """The view pixel that shows the centre of picture pixel point, for the part (x, y, width,
    height of the picture) shown in area (from placement)."""
    return (area[0] + int((point[0] - part[0] + 0.5) * area[2] / part[2]),
            area[1] + int((point[1] - part[1] + 0.5) * area[3] / part[3]))


def picture_size(picture_file):
    result = subprocess.run(["identify", "-format", "%w %h", picture_file], capture_output=True,
                            text=True, check=True)
    width, height = result.stdout.split()
    return int(width), int(height)


def expected_view(picture_file, width, height, crop=None, filtered=True):
    """The picture (or a crop x, y, w, h of it) as the program shows it in a view of width x
    height, with its default preparation (Threshold 48 "To Zero", then Erode with a 3 x 3 square)
    unless filtered is false: scaled bilinearly to its placement in the view, the bands around it
    in the band colour."""
    part = crop or (0, 0) + picture_size(picture_file)
    area = placement(part[2], part[3], width, height)
    command = ["convert", picture_file]
    if filtered:
        command += ["-fx", "u > 48/255 ? u : 0", "-morphology", "Erode", "Square:1"]
    if crop:
        command += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"]
    command += ["-interpolate", "bilinear", "-interpolative-resize", "%dx%d!" % area[2:],
                "-depth", "8", "ppm:-"]
    shown = Picture.from_ppm(subprocess.run(command, capture_output=True, check=True).stdout)
    return Picture.filled(width, height, BAND).pasted(shown, area[0], area[1])


class Odrel:
    """The program, started in an empty temporary directory with the given command-line
    arguments; stdout and stderr go to files."""

    def __init__(self, binary, files=None, arguments=(), environment=None):
        """files: name -> bytes, written into the working directory before the start;
        environment: variables set for the program on top of the test's own (None: unset)."""
        self.binary = os.path.abspath(binary)
        self.arguments = list(arguments)
        self.environment = dict(os.environ)
        for name, value in (environment or {}).items():
            if value is None:
                self.environment.pop(name, None)
            else:
                self.environment[name] = value
        self.directory = tempfile.mkdtemp(prefix="odrel-e2e-")
        for name, content in (files or {}).items():
            with open(os.path.join(self.directory, name), "wb") as f:
                f.write(content)
        self.process = None
        self.window = None

    # The display server now and then refuses a new connection for a moment; the toolkit then
    # ends the program at once with this text. Such a start is tried again.
    REFUSED = b"Can't open display"
    STARTS = 3

    def __enter__(self):
        for start in range(self.STARTS):
            self.stdout = open(os.path.join(self.directory, "stdout.txt"), "wb")
            self.stderr = open(os.path.join(self.directory, "stderr.txt"), "wb")
            self.process = subprocess.Popen([self.binary, *self.arguments], cwd=self.directory,
                                            stdout=self.stdout, stderr=self.stderr,
                                            stdin=subprocess.DEVNULL, env=self.environment)
            try:
                self.window = wait_for(lambda: self._main_window() or not self.alive(),
                                       what="the main window")
            except Failure:
                self.__exit__()
                raise Failure("the main window did not appear within 10 s")
            if self.window is not True:
                return self
            self.stdout.close()
            self.stderr.close()
            with open(self.path("stderr.txt"), "rb") as f:
                errors = f.read()
            if self.REFUSED not in errors or start + 1 == self.STARTS:
                shutil.rmtree(self.directory, ignore_errors=True)
                raise Failure("the program ended with %d before its window: %r"
                              % (self.process.returncode, errors[-500:]))
            time.sleep(0.5)

    def __exit__(self, *exception):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stdout.close()
        self.stderr.close()
        shutil.rmtree(self.directory, ignore_errors=True)
        return False

    def _main_window(self):
        for window in visible_windows(self.process.pid):
            if window_name(window).startswith("Odrel"):
                return window
        return None

    def path(self, name):
        return os.path.join(self.directory, name)

    def alive(self):
        return self.process.poll() is None

    def title(self):
        return window_name(self.window)

    def other_windows(self):
        return [w for w in visible_windows(self.process.pid) if w != self.window]

    def output(self):
        with open(self.path("stdout.txt"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def errors(self):
        with open(self.path("stderr.txt"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def messages(self):
        """The items of the message log as (name, text) pairs, parsed as XML."""
        root = ElementTree.fromstring("<log>" + self.output() + "</log>")
        return [(item.tag, item.text) for item in root]

    # Input. Positions are in view coordinates (below the menu bar).
    def point_at_view(self, x, y):
        xdotool("mousemove", "--window", self.window, x, y + MENU_HEIGHT)

    def keys(self, *keys):
        xdotool("mousemove", "--window", self.window, 320, 240)
        for key in keys:
            xdotool("key", key)

    def click(self, x, y, button=1):
        self.point_at_view(x, y)
        xdotool("click", button)

    def drag(self, x0, y0, x1, y1):
        self.point_at_view(x0, y0)
        xdotool("mousedown", 1)
        steps = 5
        for i in range(1, steps + 1):
            self.point_at_view(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        xdotool("mouseup", 1)

    def menu(self, menu_key, item_key):
        """Opens a menu of the bar by its underlined letter and picks an item by its own."""
        self.keys("alt+" + menu_key)
        time.sleep(0.3)
        xdotool("key", item_key)

    def choose_file(self, title, path):
        """Answers the file chooser with the title by pasting the path (typing it key by key is
        garbled by the chooser's name completion)."""
        chooser = wait_for(lambda: next((w for w in self.other_windows()
                                         if window_name(w) == title), None),
                           what="the file chooser " + title)
        clipboard = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"],
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        try:
            clipboard.stdin.write(path.encode())
            clipboard.stdin.close()
            xdotool("mousemove", "--window", chooser, 100, 100)
            time.sleep(0.2)
            for key in ("ctrl+a", "ctrl+v", "Return"):
                xdotool("key", key)
            wait_for(lambda: chooser not in self.other_windows(), what="the chooser to close")
        finally:
            clipboard.kill()
            clipboard.wait()

    def open_image(self, path):
        self.keys("ctrl+i")
        self.choose_file("Open an image file", path)

    def answer_question(self, *keys):
        """Sends the keys to the question the program shows beside the main window: Escape
        answers "Cancel", Return "Save" (or "Overwrite"), shift+Tab then space "Don't Save"."""
        question = wait_for(lambda: next(iter(self.other_windows()), None), what="the question")
        xdotool("mousemove", "--window", question, 20, 20)
        for key in keys:
            xdotool("key", key)
        wait_for(lambda: question not in self.other_windows(), what="the question to close")

    def quit(self, timeout=10.0, discard=False):
        """Quit from the File menu, answering "Don't Save" when discard is true (something is
        not saved); returns the exit code."""
        self.menu("f", "q")
        if discard:
            self.answer_question("shift+Tab", "space")
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("odrel did not end after Quit")

    # Screen.
    def screenshot(self):
        data = subprocess.run(["import", "-window", str(self.window), "-depth", "8", "ppm:-"],
                              capture_output=True, check=True).stdout
        return Picture.from_ppm(data)

    def view(self):
        shot = self.screenshot()
        return shot.crop(0, MENU_HEIGHT, shot.width, shot.height - MENU_HEIGHT - BOTTOM_HEIGHT)

    def wait_for_view(self, expected, tolerance, what):
        """Waits until the view shows the expected picture within the mean tolerance."""
        last = [None]

        def matches():
            last[0] = self.view().mean_difference(expected)
            return last[0] <= tolerance

        try:
            wait_for(matches, what=what)
        except Failure:
            raise Failure("%s: mean difference %.2f" % (what, last[0]))
        return last[0]


def main(test):
    """Runs test(binary, data_directory) and turns its outcome into an exit code."""
    binary, data = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    try:
        test(binary, data)
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    print("passed")
    return 0
