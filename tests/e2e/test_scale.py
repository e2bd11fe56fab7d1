"""The interface at the scale of the screen: at 3840 x 2160 the help page,
its text, the overlay's sprites and the thumbnail browser are drawn at
twice their size at 1920 x 1080, from pictures drawn at that size (the
1024 x 768 pixels of the other tests stay those of scale 1)."""

import os
import subprocess
import unittest

from content import cube, viewer_with
from harness import DEADLINE, PACK, VIEWER, Display, TempDir, main, near, stop, wait_for

SKY = (110, 140, 170)
RED = (255, 0, 0)
SIZES = ((1920, 1080), (3840, 2160))


def dark(p):
    """The panels (also dithered at 16 bits), not the sky even under the veil."""
    return sum(p) < 180


def ink(p):
    """White text at half coverage or more over the panel."""
    return min(p) > 150


def even_viewer(folder):
    """A viewer carrying a cube of one even colour and the standard interface
    pictures, as vorit-pack adds them."""
    faces = []
    for i in range(6):
        path = os.path.join(folder, "face%d.jpg" % i)
        subprocess.run(["convert", "-size", "64x64", "xc:rgb(%d,%d,%d)" % SKY, path], check=True)
        faces.append(path)
    panorama = os.path.join(folder, "360_Even.360")
    subprocess.run([PACK, "panorama", "--faces"] + faces + ["--out", panorama], check=True)
    built = os.path.join(folder, "360_Even.exe")
    subprocess.run([PACK, "build", "--viewer", VIEWER, "--out", built, panorama], check=True,
                   capture_output=True)
    return built


def box_of(shot, region, test):
    """The bounding box (left, top, right, bottom) of the pixels in region
    that pass test, or None."""
    left, top, right, bottom = region
    xs, ys = [], []
    for y in range(top, bottom):
        for x in range(left, right):
            if test(shot.pixel(x, y)):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def run_length(shot, x, y, dx, test):
    n = 0
    while 0 <= x < shot.width and test(shot.pixel(x, y)):
        n += 1
        x += dx
    return n


class Scale(unittest.TestCase):
    def measure_overlay(self, folder, width, height):
        """The help panel's box, its title's height, the corner plate's and
        the zoom box's sizes."""
        with Display(width, height) as display:
            viewer = display.start([even_viewer(folder)],
                                   env={"XDG_DATA_HOME": os.path.join(folder, "data")})
            try:
                wait_for(lambda: near(display.screenshot().centre(), SKY, 10), DEADLINE, "the panorama")
                s = height // 1080
                # The plate starts top right.
                plate_region = (width - 200 * s, 0, width, 50 * s)
                wait_for(lambda: box_of(display.screenshot(), plate_region, dark), DEADLINE, "the plate")
                plate = box_of(display.screenshot("scale-plate-%d.png" % width), plate_region, dark)

                display.xdotool("mousemove", width // 2, height // 2)
                display.xdotool("click", "4")
                zoom_region = (width - 80 * s, height - 70 * s, width, height - 32 * s)
                zoom = None

                def zoom_shown():
                    nonlocal zoom
                    zoom = box_of(display.screenshot(), zoom_region, dark)
                    return zoom is not None and zoom[2] - zoom[0] > 60 * s
                wait_for(zoom_shown, DEADLINE, "the zoom box")

                display.xdotool("key", "F1")
                wait_for(lambda: dark(display.screenshot().centre()), DEADLINE, "the help page")
                shot = display.screenshot("scale-help-%d.png" % width)
                # The panel's top edge on the middle column, its width on a row
                # below its rounded corners and above its text.
                top = 0
                while not dark(shot.pixel(width // 2, top)):
                    top += 1
                row = top + 25 * s
                left = width // 2 - run_length(shot, width // 2, row, -1, dark)
                right = width // 2 + run_length(shot, width // 2, row, 1, dark)
                # The title is the first white text below the panel's top edge.
                rows = [y for y in range(top, top + 80 * s)
                        if any(ink(shot.pixel(x, y)) for x in range(left, (left + right) // 2))]
                title = 1
                while rows[0] + title in rows:
                    title += 1
                self.assertIsNone(viewer.poll())
                return {"panel": right - left, "title": title, "plate": plate, "zoom": zoom}
            finally:
                stop(viewer)

    def test_the_help_page_its_text_and_the_sprites_are_twice_as_large_at_3840_x_2160(self):
        with TempDir() as folder:
            small, large = (self.measure_overlay(folder, *size) for size in SIZES)
        self.assertGreaterEqual(large["panel"], 0.4 * 3840, large)
        self.assertLessEqual(abs(large["panel"] - 2 * small["panel"]), 2, (small, large))
        self.assertGreaterEqual(large["title"], 2 * small["title"], (small, large))
        for sprite in ("plate", "zoom"):
            (l1, t1, r1, b1), (l2, t2, r2, b2) = small[sprite], large[sprite]
            self.assertLessEqual(abs((r2 - l2) - 2 * (r1 - l1)), 2, (sprite, small, large))
            self.assertLessEqual(abs((b2 - t2) - 2 * (b1 - t1)), 2, (sprite, small, large))
            # The same margins to the screen's edges, doubled.
            self.assertLessEqual(abs((3840 - r2) - 2 * (1920 - r1)), 2, (sprite, small, large))

    def measure_browser(self, work, width, height):
        """The first thumbnail's box and the width of the frame left of it."""
        with Display(width, height) as display:
            folder = os.path.join(work, "places-%d" % width)
            os.mkdir(folder)
            for name in "ABC":
                panorama = cube(work, name + ".360", edge=64, colours=[RED] * 6)
                viewer_with(folder, panorama, "360_%s.exe" % name)
            browser = os.path.join(folder, "360x180\u00b0 Vorit.exe")
            subprocess.run([PACK, "build", "--viewer", VIEWER, "--out", browser], check=True,
                           capture_output=True)
            process = display.start([browser])
            try:
                s = height // 1080
                region = (0, 0, 700 * s, 400 * s)
                red = lambda p: near(p, RED, 40)
                found = {}

                def framed():
                    shot = display.screenshot()
                    box = box_of(shot, region, red)
                    if not box:
                        return False
                    # Only the first cell: its run of red along the row and down.
                    left, top, _, _ = box
                    right = left + run_length(shot, left, top + 10 * s, 1, red)
                    bottom = top
                    while red(shot.pixel(left + 10 * s, bottom)):
                        bottom += 1
                    # The shown place, chosen at random, is selected and framed
                    # once its thumbnail is there.
                    frame = max(run_length(shot, left - 1 + cell * 164 * s, (top + bottom) // 2, -1,
                                           lambda p: max(p) < 30) for cell in range(3))
                    found.update(thumbnail=(left, top, right, bottom), frame=frame)
                    return frame > 0
                wait_for(framed, DEADLINE, "the thumbnails with one framed")
                display.screenshot("scale-places-%d.png" % width)
                self.assertIsNone(process.poll())
                return found
            finally:
                stop(process)

    def test_thumbnails_and_their_frame_are_twice_as_large_at_3840_x_2160(self):
        with TempDir() as work:
            small, large = (self.measure_browser(work, *size) for size in SIZES)
        (l1, t1, r1, b1), (l2, t2, r2, b2) = small["thumbnail"], large["thumbnail"]
        # Magnified, the last texels blend with the shadow strip beside them.
        self.assertLessEqual(abs((r2 - l2) - 2 * (r1 - l1)), 2, (small, large))
        self.assertLessEqual(abs((b2 - t2) - 2 * (b1 - t1)), 2, (small, large))
        self.assertLessEqual(abs(l2 - 2 * l1), 2, "the grid's margins double: %s" % ((small, large),))
        self.assertLessEqual(abs(t2 - 2 * t1), 2, "the grid's margins double: %s" % ((small, large),))
        self.assertGreater(small["frame"], 0, small)
        self.assertEqual(large["frame"], 2 * small["frame"], (small, large))


if __name__ == "__main__":
    main()
