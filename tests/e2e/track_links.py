"""odrel-track runs where there is no display: no library it loads is the toolkit's (libfltk),
the program itself needs neither the toolkit nor the window system's library (libX11), and it
starts with no display set. Debian's imaging library brings libX11 along through its video
acceleration and OpenGL libraries; it is loaded, never opened, so only the program's own needs
are held to it."""

import os
import subprocess
import sys

from odrel_e2e import Failure, check


def main():
    track = sys.argv[1]
    listing = subprocess.run(["ldd", track], capture_output=True, text=True, check=True).stdout
    libraries = [line.split()[0] for line in listing.splitlines() if line.strip()]
    dynamic = subprocess.run(["readelf", "-d", track], capture_output=True, text=True,
                             check=True).stdout
    needed = [line.split("[")[1].split("]")[0] for line in dynamic.splitlines()
              if "(NEEDED)" in line]
    environment = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
    started = subprocess.run([track, "--help"], capture_output=True, text=True, env=environment)
    try:
        check(any(name.startswith("libopencv_core") for name in libraries),
              "ldd lists no imaging library: %r" % listing)
        toolkit = [name for name in libraries if name.startswith("libfltk")]
        check(not toolkit, "odrel-track loads %s" % ", ".join(toolkit))
        own = [name for name in needed if name.startswith(("libfltk", "libX11", "libXext"))]
        check(not own, "odrel-track itself needs %s" % ", ".join(own))
        check(started.returncode == 0,
              "without a display odrel-track --help ended with %d: %s"
              % (started.returncode, started.stderr))
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    print("passed: %d libraries, none of the toolkit; the program needs %d of them itself, "
          "none of the toolkit or the window system" % (len(libraries), len(needed)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
