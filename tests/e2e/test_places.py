"""Places: the screen saver's slide show through the places folder."""

import os
import subprocess
import time
import unittest

from content import BLUE, GREEN, RED, cube, viewer_with
from harness import PACK, VIEWER, Display, TempDir, main, near, stop, wait_for

XWINDOW = os.path.join(os.path.dirname(VIEWER), "tests", "vorit-xwindow")
BROWSER = "360x180\u00b0 Vorit"
COLOURS = [RED, GREEN, BLUE]


def make_places(folder, work):
    """Viewers 360_A, 360_B and 360_C of one colour each (red, green, blue)
    in folder, with a few files that only look like places."""
    for name, colour in zip("ABC", COLOURS):
        panorama = cube(work, name + ".360", edge=64, colours=[colour] * 6)
        viewer_with(folder, panorama, "360_%s.exe" % name)
    with open(os.path.join(folder, "360_A.exe"), "rb") as f:
        whole = f.read()
    with open(os.path.join(folder, "360_B_truncated.exe"), "wb") as f:
        f.write(whole[:len(whole) // 2])
    open(os.path.join(folder, "360_Empty.360"), "wb").close()
    os.mkdir(os.path.join(folder, "360x.exe"))


def make_viewer_without_panorama(path):
    subprocess.run([PACK, "build", "--viewer", VIEWER, "--out", path], check=True, capture_output=True)
    return path


def colour_of(pixel):
    """The index in COLOURS of a pure or half-veiled colour, else None."""
    for i, colour in enumerate(COLOURS):
        if near(pixel, colour, 40):
            return i
    return None


class SlideShow(unittest.TestCase):
    def test_a_screen_saver_preview_changes_place_every_five_seconds_in_catalogue_order(self):
        with TempDir() as work, Display(640, 480) as display:
            places = os.path.join(work, "voritler")
            os.mkdir(places)
            make_places(places, work)
            saver = make_viewer_without_panorama(os.path.join(work, BROWSER + ".scr"))
            pane = subprocess.Popen([XWINDOW, "100", "100", "200", "150"], env=display.env,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            xid = int(pane.stdout.readline())
            process = display.start([saver, "--root", "--window-id", hex(xid)])
            try:
                shown = []
                started = time.time()
                while time.time() - started < 17 and len(shown) < 3:
                    colour = colour_of(display.screenshot().pixel(200, 175))
                    if colour is not None and (not shown or shown[-1][0] != colour):
                        shown.append((colour, time.time()))
                    time.sleep(0.2)
                display.screenshot("places-slide-show.png")
                self.assertEqual(len(shown), 3, "places shown: %s" % shown)
                first = shown[0][0]
                self.assertEqual([c for c, _ in shown], [first, (first + 1) % 3, (first + 2) % 3])
                for (_, before), (_, after) in zip(shown, shown[1:]):
                    self.assertGreater(after - before, 4.5)
                self.assertIsNone(process.poll())
            finally:
                stop(process)
                pane.stdin.close()
                pane.wait(5)


if __name__ == "__main__":
    main()
