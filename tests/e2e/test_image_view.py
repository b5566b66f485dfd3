"""A picture opened from the menu is shown at its own shape, as large as the view allows,
centred between bands of the band colour, in the 640 x 456 view of the start window and after
the window is resized; a click picks a point, a click on a band picks nothing, a drag zooms and
shows the dragged part at its own shape, and a right click shows the whole picture again. A
circle and a square stay as wide as they are high on the screen."""

import os
import subprocess
import sys
import tempfile

from odrel_e2e import (BAND, BOTTOM_HEIGHT, MENU_HEIGHT, Odrel, check, expected_view, main,
                       placement, wait_for, xdotool)

# Mean difference per channel between the screen and the reference scaled by ImageMagick: both
# scale bilinearly but round differently (measured: 0.4); a wrong zoom differs by 46.
TOLERANCE = 2.0


def bright_box(view):
    """The bounding box (x, y, width, height) of the view's pixels brighter than half."""
    columns, rows = set(), set()
    for y in range(view.height):
        row = view.pixels[y * view.width * 3:(y + 1) * view.width * 3]
        xs = [x for x in range(view.width) if row[x * 3 + 1] > 127]
        if xs:
            rows.add(y)
            columns.update((xs[0], xs[-1]))
    check(columns and rows, "nothing bright in the view")
    return (min(columns), min(rows), max(columns) - min(columns) + 1, max(rows) - min(rows) + 1)


def check_bands(view, area, what):
    """The view's pixels just outside the area are the band colour."""
    x, y, width, height = area
    middle = (x + width // 2, y + height // 2)
    outside = []
    if x > 0:
        outside += [(0, middle[1]), (x - 1, middle[1]), (x + width, middle[1]),
                    (view.width - 1, middle[1])]
    if y > 0:
        outside += [(middle[0], 0), (middle[0], y - 1), (middle[0], y + height),
                    (middle[0], view.height - 1)]
    check(outside, "%s: no band expected at %r" % (what, area))
    for point in outside:
        check(view.pixel(*point) == BAND, "%s: %r is %r, not the band" % (what, point,
                                                                         view.pixel(*point)))


def shapes(directory, data):
    """Pictures of three shapes cut from the sample photograph: 16:9, 4:3 and 1:1."""
    photograph = os.path.join(data, "aero1.jpg")  # 640 x 480
    cuts = {"wide.png": "640x360+0+60", "square.png": "480x480+80+0"}
    for name, geometry in cuts.items():
        subprocess.run(["convert", photograph, "-crop", geometry, "+repage",
                        os.path.join(directory, name)], check=True)
    return [os.path.join(directory, "wide.png"), photograph,
            os.path.join(directory, "square.png")]


def figures(directory):
    """A circle of 201 px across on 640 x 480, a square of 500 px on 1920 x 1080; with the
    view's scale of 0.95 and 1/3 and their width after the default erosion (2 px less)."""
    circle = os.path.join(directory, "circle.png")
    subprocess.run(["convert", "-size", "640x480", "xc:black", "-fill", "white", "-draw",
                    "circle 320,240 420,240", circle], check=True)
    square = os.path.join(directory, "square500.png")
    subprocess.run(["convert", "-size", "1920x1080", "xc:black", "-fill", "white", "-draw",
                    "rectangle 710,290 1209,789", square], check=True)
    return [(circle, 199 * 456 / 480), (square, 498 * 640 / 1920)]


def test(binary, data):
    picture = os.path.join(data, "aero1.jpg")  # 640 x 480
    whole = expected_view(picture, 640, 456)
    # The picture lies 608 x 456 from x 16 (456 / 480 of its size). The drag from (100, 100) to
    # (300, 200) in the view covers the picture from the edges nearest to (100 - 16) * 480 / 456
    # = 88.4, (300 - 16) * 480 / 456 = 299.0, 100 * 480 / 456 = 105.3 and 200 * 480 / 456 =
    # 210.5: 211 x 106 pixels from (88, 105), shown 640 x 322 from y 67.
    crop = (88, 105, 211, 106)
    zoomed = expected_view(picture, 640, 456, crop=crop)
    check(placement(211, 106, 640, 456) == (0, 67, 640, 322), "the zoom's placement")
    check(whole.mean_difference(zoomed) > 5 * TOLERANCE, "the zoom reference equals the picture")

    with tempfile.TemporaryDirectory(prefix="odrel-e2e-pictures-") as directory, \
            Odrel(binary) as odrel:
        for shown in shapes(directory, data):
            odrel.open_image(shown)
            difference = odrel.wait_for_view(expected_view(shown, 640, 456), TOLERANCE,
                                             "%s in the view" % os.path.basename(shown))
            print("%s: mean difference %.2f" % (os.path.basename(shown), difference))
        check(odrel.view().pixel(5, 200) == BAND, "the band left of the square picture")

        for figure, size in figures(directory):
            odrel.open_image(figure)
            wait_for(lambda: odrel.view().pixel(320, 228)[1] > 127, what="the figure")
            box = bright_box(odrel.view())
            print("%s: drawn %d x %d" % (os.path.basename(figure), box[2], box[3]))
            check(abs(box[2] - box[3]) <= 1, "%s drawn %d x %d" % (figure, box[2], box[3]))
            check(abs(box[2] - size) <= 2, "%s drawn %d wide, not %.1f" % (figure, box[2], size))

        odrel.open_image(picture)
        difference = odrel.wait_for_view(whole, TOLERANCE, "the picture in the view")
        print("picture: mean difference %.2f" % difference)
        check_bands(odrel.view(), (16, 0, 608, 456), "the picture")

        odrel.click(100, 50)
        wait_for(lambda: ("Message", "A new Origin was set") in odrel.messages(),
                 what='the message "A new Origin was set"')
        # A click on the band beside the picture picks nothing.
        odrel.click(5, 200)

        odrel.drag(100, 100, 300, 200)
        difference = odrel.wait_for_view(zoomed, TOLERANCE, "the zoomed part in the view")
        print("zoom: mean difference %.2f, to the whole picture %.2f"
              % (difference, odrel.view().mean_difference(whole)))
        check_bands(odrel.view(), (0, 67, 640, 322), "the zoom")

        odrel.click(400, 300, button=3)
        difference = odrel.wait_for_view(whole, TOLERANCE, "the whole picture after a right click")
        print("whole again: mean difference %.2f" % difference)

        # Resized to a view of 800 x 400 the picture is 533 x 400 from x 133.
        xdotool("windowsize", odrel.window, 800, 400 + MENU_HEIGHT + BOTTOM_HEIGHT)
        check(placement(640, 480, 800, 400) == (133, 0, 533, 400), "the resized placement")
        difference = odrel.wait_for_view(expected_view(picture, 800, 400), TOLERANCE,
                                         "the picture in the resized view")
        print("resized: mean difference %.2f" % difference)
        check_bands(odrel.view(), (133, 0, 533, 400), "the resized view")

        code = odrel.quit()
        check(code == 0, "exit code %d" % code)
        messages = odrel.messages()
        check(messages.count(("Message", "A new Origin was set")) == 1,
              "one new origin expected: %r" % messages)
        check(("Message", "Resolution of image is W x H = 640 x 480 [px]") in messages,
              "no resolution message: %r" % messages)


if __name__ == "__main__":
    sys.exit(main(test))
