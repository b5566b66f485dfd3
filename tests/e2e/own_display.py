"""Runs a command on an X server of its own, so that end-to-end tests can run at the same time.

Usage: own_display.py COMMAND [ARGUMENT...]. Starts Xvfb (24-bit colour, large enough for the
main window) on a display number that the server picks itself (-displayfd), which two servers
started at once never share, runs the command with DISPLAY set to it, stops the server and exits
with the command's status.
"""

import os
import signal
import subprocess
import sys

SCREEN = "1280x1024x24"


def start_server():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN,
                               "-nolisten", "tcp"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    # The server writes its number once it accepts connections; nothing when it failed.
    with os.fdopen(read) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.wait()
        sys.exit("own_display.py: Xvfb did not start")
    return server, ":" + number


def main():
    server, display = start_server()
    try:
        return subprocess.run(sys.argv[1:], env=dict(os.environ, DISPLAY=display)).returncode
    finally:
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


if __name__ == "__main__":
    sys.exit(main())
