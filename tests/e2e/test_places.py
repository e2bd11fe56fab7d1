"""Places: the thumbnail browser of a folder of viewers, chosen with real
keys, and the screen saver's slide show through the places folder."""

import os
import subprocess
import time
import unittest

from content import BLUE, GREEN, RED, cube, viewer_with
from harness import (DEADLINE, PACK, VIEWER, Display, TempDir, close_window, main, near, open_window, stop,
                     wait_for)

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


class Browser(unittest.TestCase):
    # 160 x 120 thumbnails at 1024 x 768: six columns from x = 26, every 164
    # pixels, the first row at y = 128 below an empty one.
    LEFT, STEP, TOP = 26, 164, 128

    def centre(self, column):
        return self.LEFT + column * self.STEP + 76, self.TOP + 56

    def framed(self, shot, column):
        """The selected thumbnail has a black frame just left of its picture."""
        x = self.LEFT + column * self.STEP - 2
        return all(max(shot.pixel(x, self.TOP + dy)) < 30 for dy in (10, 56, 100))

    def test_thumbnails_in_order_with_shadows_and_enter_opens_the_selected_place(self):
        with TempDir() as work, Display(1024, 768) as display:
            folder = os.path.join(work, "places")
            os.mkdir(folder)
            make_places(folder, work)
            browser = make_viewer_without_panorama(os.path.join(folder, BROWSER + ".exe"))
            process = display.start([browser])
            try:
                def three_shown():
                    shot = display.screenshot()
                    return [colour_of(shot.pixel(*self.centre(c))) for c in range(3)] == [0, 1, 2]
                try:
                    wait_for(three_shown, DEADLINE, "three thumbnails")
                except AssertionError:
                    display.screenshot("places-browser-failed.png")
                    raise
                time.sleep(0.3)
                shot = display.screenshot("places-browser.png")
                # Nothing for the files that are no places: the fourth cell shows
                # the veiled panorama behind the grid.
                behind = shot.pixel(*self.centre(3))
                self.assertIsNone(colour_of(behind), behind)
                for column in range(3):
                    # The grey shadow strips darken the background beside and
                    # below the picture without tinting it.
                    left = self.LEFT + column * self.STEP
                    for x, y in ((left + 157, self.TOP + 60), (left + 80, self.TOP + 117)):
                        shade, beside = shot.pixel(x, y), shot.pixel(x, self.TOP - 20)
                        self.assertLess(sum(shade), sum(beside) - 40, (column, x, y))
                        ratios = [s / max(b, 1) for s, b in zip(shade, beside) if b > 60]
                        self.assertLess(max(ratios) - min(ratios), 0.15, (column, shade, beside))
                framed = [c for c in range(3) if self.framed(shot, c)]
                self.assertEqual(len(framed), 1, "one thumbnail is selected: %s" % framed)

                display.xdotool("mousemove", 512, 700)
                for key in ("Left", "Left", "Left", "Right"):
                    display.xdotool("key", key)
                    time.sleep(0.1)
                wait_for(lambda: self.framed(display.screenshot(), 1), DEADLINE, "the frame on the second")
                shot = display.screenshot("places-browser-second.png")
                self.assertFalse(self.framed(shot, 0))
                self.assertFalse(self.framed(shot, 2))

                display.xdotool("key", "Return")
                wait_for(lambda: near(display.screenshot().pixel(512, 384), GREEN, 10), DEADLINE,
                         "the second place's panorama")
                shot = display.screenshot("places-opened.png")
                self.assertTrue(near(shot.pixel(*self.centre(0)), GREEN, 10), "the browser closed")
                self.assertIsNone(process.poll())
            finally:
                stop(process)

    def test_the_bare_viewer_started_without_a_file_browses_the_working_directory(self):
        with TempDir() as work, Display(1024, 768) as display:
            for name, colour in (("A", RED), ("B", GREEN)):
                cube(work, name + ".360", edge=64, colours=[colour] * 6)
            process = display.start([VIEWER], cwd=work)
            try:
                def shown():
                    shot = display.screenshot()
                    return [colour_of(shot.pixel(*self.centre(c))) for c in range(3)] == [0, 1, None]
                wait_for(shown, DEADLINE, "the two thumbnails")
                self.assertTrue(self.framed(display.screenshot("places-loose.png"), 0))
                display.xdotool("mousemove", 512, 700)
                display.xdotool("key", "Right")
                time.sleep(0.2)
                display.xdotool("key", "Return")
                wait_for(lambda: near(display.screenshot().pixel(512, 384), GREEN, 10), DEADLINE,
                         "the second panorama")
            finally:
                stop(process)


class SlideShow(unittest.TestCase):
    def test_a_screen_saver_preview_changes_place_every_five_seconds_in_catalogue_order(self):
        with TempDir() as work, Display(640, 480) as display:
            places = os.path.join(work, "voritler")
            os.mkdir(places)
            make_places(places, work)
            saver = make_viewer_without_panorama(os.path.join(work, BROWSER + ".scr"))
            pane, xid = open_window(display, 100, 100, 200, 150)
            process = display.start([saver, "--root", "--window-id", hex(xid)])
            try:
                shown = []
                started = time.time()
                while time.time() - started < DEADLINE and len(shown) < 3:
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
                close_window(pane)


if __name__ == "__main__":
    main()
