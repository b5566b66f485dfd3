"""Odrel starts in an empty directory titled "Odrel" with an empty view and quits with 0."""

import sys

from odrel_e2e import Odrel, check, main


def test(binary, data):
    with Odrel(binary) as odrel:
        check(odrel.title() == "Odrel", "title is %r" % odrel.title())
        view = odrel.view()
        check((view.width, view.height) == (640, 456), "view is %dx%d" % (view.width, view.height))
        check(view.is_uniform(), "the view does not show the plain window background")
        code = odrel.quit()
        check(code == 0, "exit code %d after Quit with nothing recorded" % code)
        check(odrel.errors() == "", "standard error: %r" % odrel.errors())
        check(odrel.messages() == [], "messages: %r" % odrel.messages())


if __name__ == "__main__":
    sys.exit(main(test))
