"""A picture opened from the menu fills the view; a click picks a point, a drag zooms and a
right click shows the whole picture again."""

import os
import sys

from odrel_e2e import Odrel, check, expected_view, main, wait_for

# Mean difference per channel between the screen and the reference scaled by ImageMagick: both
# scale bilinearly but round differently (measured: 0.4); a wrong zoom differs by 46.
TOLERANCE = 2.0


def test(binary, data):
    picture = os.path.join(data, "aero1.jpg")  # 640 x 480
    whole = expected_view(picture, 640, 456)
    # The drag from (100, 100) to (300, 200) in the view maps to x 100, y trunc(100 * 480 / 456),
    # 200 x trunc(100 * 480 / 456) pixels of the picture.
    zoomed = expected_view(picture, 640, 456, crop=(100, 105, 200, 105))
    check(whole.mean_difference(zoomed) > 5 * TOLERANCE, "the zoom reference equals the picture")

    with Odrel(binary) as odrel:
        odrel.open_image(picture)
        difference = odrel.wait_for_view(whole, TOLERANCE, "the picture in the view")
        print("picture: mean difference %.2f" % difference)

        odrel.click(100, 50)
        wait_for(lambda: ("Message", "A new Origin was set") in odrel.messages(),
                 what='the message "A new Origin was set"')

        odrel.drag(100, 100, 300, 200)
        difference = odrel.wait_for_view(zoomed, TOLERANCE, "the zoomed part in the view")
        print("zoom: mean difference %.2f, to the whole picture %.2f"
              % (difference, odrel.view().mean_difference(whole)))

        odrel.click(400, 300, button=3)
        difference = odrel.wait_for_view(whole, TOLERANCE, "the whole picture after a right click")
        print("whole again: mean difference %.2f" % difference)

        code = odrel.quit()
        check(code == 0, "exit code %d" % code)
        messages = odrel.messages()
        check(messages.count(("Message", "A new Origin was set")) == 1,
              "one new origin expected: %r" % messages)
        check(("Message", "Resolution of image is W x H = 640 x 480 [px]") in messages,
              "no resolution message: %r" % messages)


if __name__ == "__main__":
    sys.exit(main(test))
