"""A live MJPEG stream on loopback for the stream tests: ffmpeg reads a video at its own rate
(-re) and serves it over HTTP to the one client that connects, then ends. The server is started
and stopped by the test."""

import socket
import subprocess
import time

from odrel_e2e import Failure


def free_port():
    """A loopback port no one listens on now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port):
    """Whether a socket listens on the loopback port, read from the kernel's table: a connection
    to try it would take the server's only client."""
    wanted = "0100007F:%04X" % port
    with open("/proc/net/tcp") as table:
        return any(line.split()[1] == wanted and line.split()[3] == "0A"
                   for line in table.readlines()[1:])


class MjpegServer:
    """Serves the video at http://127.0.0.1:PORT/feed.mjpg while the with-block runs; filters
    (ffmpeg's -vf) are applied before the frames are encoded again as JPEG."""

    def __init__(self, video, filters=None):
        self.port = free_port()
        self.url = "http://127.0.0.1:%d/feed.mjpg" % self.port
        codec = ["-vf", filters, "-c:v", "mjpeg", "-q:v", "2"] if filters else ["-c:v", "copy"]
        self.command = ["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", video, *codec,
                        "-f", "mpjpeg", "-listen", "1", self.url]
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(self.command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while not listening(self.port):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise Failure("the MJPEG server did not start: %r"
                              % self.process.stderr.read()[-500:])
            time.sleep(0.05)
        return self

    def stop(self):
        """Ends the server at once, as a server that goes away."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()

    def __exit__(self, *exception):
        self.stop()
        return False
