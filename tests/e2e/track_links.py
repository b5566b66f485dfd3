"""odrel-track runs where there is no display: the program is linked with neither the toolkit
(libfltk) nor the window system's library (libX11), directly or through another library."""

import subprocess
import sys

from odrel_e2e import Failure, check


def main():
    track = sys.argv[1]
    listing = subprocess.run(["ldd", track], capture_output=True, text=True, check=True).stdout
    libraries = [line.split()[0] for line in listing.splitlines() if line.strip()]
    check(any(name.startswith("libopencv_core") for name in libraries),
          "ldd lists no imaging library: %r" % listing)
    display = [name for name in libraries if name.startswith(("libfltk", "libX11"))]
    try:
        check(not display, "odrel-track links %s" % ", ".join(display))
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    print("passed: %d libraries, none of the toolkit or the window system" % len(libraries))
    return 0


if __name__ == "__main__":
    sys.exit(main())
