"""Interaction with real input: the unlock code and the debug page, the idle
drift, the wheel zoom, and a screen saver's end on input."""

import os
import shutil
import subprocess
import time
import unittest

from harness import (GREY, PACK, VIEWER, Display, TempDir, finish, main, near, stop, wait_for)

FACE_COLOURS = ["rgb(200,80,40)", "rgb(40,160,200)", "rgb(90,200,60)", "rgb(200,190,40)",
                "rgb(170,60,200)", "rgb(60,90,210)"]


def make_faces(folder):
    faces = []
    for i, colour in enumerate(FACE_COLOURS):
        path = os.path.join(folder, "face%d.jpg" % i)
        subprocess.run(["convert", "-size", "256x256", "pattern:checkerboard", "-fill", colour,
                        "-colorize", "45%", "-quality", "92", path], check=True)
        faces.append(path)
    return faces


def make_panorama(folder, name="360_Checks.360"):
    """A cube panorama of six checkered faces."""
    out = os.path.join(folder, name)
    subprocess.run([PACK, "panorama", "--faces"] + make_faces(folder) + ["--out", out], check=True)
    return out


def dark_pixels(shot, left, top, right, bottom, limit=60):
    count = 0
    for y in range(top, bottom):
        for x in range(left, right):
            if max(shot.pixel(x, y)) < limit:
                count += 1
    return count


def changed_pixels(a, b, y):
    return sum(1 for x in range(a.width) if not near(a.pixel(x, y), b.pixel(x, y), 12))


def transitions(shot, y):
    """Changes between light and dark checks along a row: more when the
    view shows more checks."""
    levels = [sum(shot.pixel(x, y)) for x in range(shot.width)]
    middle = (min(levels) + max(levels)) / 2
    light = [level > middle for level in levels]
    return sum(1 for a, b in zip(light, light[1:]) if a != b)


class Viewer:
    """The viewer showing a checkered panorama in loose mode."""

    def __init__(self, display, folder):
        self.display = display
        self.process = display.start([VIEWER, make_panorama(folder)])
        w, h = display.width, display.height
        wait_for(lambda: not near(display.screenshot().pixel(w // 2, h // 2), GREY, 3), 20,
                 "the panorama")
        time.sleep(0.5)  # the rest of the tiles
        self.shown = time.time()

    def keys(self, *names):
        for name in names:
            self.display.xdotool("key", name)
            time.sleep(0.05)

    def close(self):
        stop(self.process)


class DebugPage(unittest.TestCase):
    def check_page(self, width, height):
        with TempDir() as folder, Display(width, height) as display:
            viewer = Viewer(display, folder)
            try:
                cx, cy = width // 2, height // 2
                # The pointer stays where the viewer put it: the window is
                # under it, so keys reach the viewer.
                viewer.keys("KP_7", "KP_0", "KP_2", "KP_9", "F2")
                time.sleep(0.5)
                shot = display.screenshot()
                self.assertEqual(dark_pixels(shot, 20, 20, 400, 160), 0,
                                 "the keypad's digits unlocked the debug page")
                viewer.keys("7", "0", "2", "9", "F2")
                # The zoom indicator of the first frame stands in the bottom right
                # corner for two seconds; the veil is read there after it has gone.
                time.sleep(max(0.5, viewer.shown + 2.5 - time.time()))
                shot = display.screenshot("debug-page-%dx%d.png" % (width, height))
                # Status lines at the top left, key definitions below them.
                self.assertGreater(dark_pixels(shot, 20, 20, 400, 36), 50)
                self.assertGreater(dark_pixels(shot, 20, 180, 500, 260), 200)
                # The cross at the centre and the number under it.
                self.assertGreater(dark_pixels(shot, cx - 8, cy - 12, cx + 8, cy + 2), 5)
                self.assertGreater(dark_pixels(shot, cx - 8, cy + 2, cx + 40, cy + 18), 10)
                # The veil lightens the panorama around the text.
                self.assertEqual(dark_pixels(shot, width - 100, height - 60, width, height), 0)
                viewer.keys("F2")
                time.sleep(0.5)
                self.assertEqual(dark_pixels(display.screenshot(), 20, 20, 400, 160), 0)
                self.assertIsNone(viewer.process.poll())
            finally:
                viewer.close()

    def test_main_row_code_and_f2_show_the_page_at_640x480(self):
        self.check_page(640, 480)

    def test_main_row_code_and_f2_show_the_page_at_1920x1080(self):
        self.check_page(1920, 1080)


class Navigation(unittest.TestCase):
    def test_wheel_zooms_in_and_out(self):
        with TempDir() as folder, Display(800, 600) as display:
            viewer = Viewer(display, folder)
            try:
                row = 300
                before = transitions(display.screenshot(), row)
                display.xdotool("click", "4")  # one notch away from the user: zoom in
                time.sleep(1.5)
                zoomed_in = transitions(display.screenshot(), row)
                display.xdotool("click", "5")
                display.xdotool("click", "5")
                time.sleep(1.5)
                zoomed_out = transitions(display.screenshot(), row)
                self.assertLess(zoomed_in, before)
                self.assertGreater(zoomed_out, before)
            finally:
                viewer.close()

    def test_idle_view_starts_to_drift_after_five_seconds(self):
        with TempDir() as folder, Display(640, 480) as display:
            viewer = Viewer(display, folder)
            try:
                started = time.time()
                first = display.screenshot()
                time.sleep(1.5)
                second = display.screenshot()
                self.assertLess(time.time() - started, 4.5, "too slow to see the resting view")
                self.assertEqual(changed_pixels(first, second, 240), 0, "the view moved at rest")
                time.sleep(max(0, started + 8 - time.time()))
                third = display.screenshot()
                time.sleep(1)
                fourth = display.screenshot()
                self.assertGreater(changed_pixels(second, third, 240), 20)
                self.assertGreater(changed_pixels(third, fourth, 240), 20)
            finally:
                viewer.close()


class ScreenSaver(unittest.TestCase):
    def start_saver(self, folder, display):
        saver = os.path.join(folder, "x.scr")
        shutil.copy(VIEWER, saver)
        process = display.start([saver, "/s"])
        wait_for(lambda: near(display.screenshot().pixel(160, 120), GREY, 3), 20, "the screen saver")
        time.sleep(0.5)
        return process

    def test_ends_on_the_second_mouse_move_not_the_first(self):
        with TempDir() as folder, Display(320, 240) as display:
            # The window appears under the pointer, away from (0, 0): that
            # first mouse-move message must not end the screen saver.
            display.xdotool("mousemove", "10", "10")
            process = self.start_saver(folder, display)
            try:
                time.sleep(1.5)
                self.assertIsNone(process.poll(), "the first mouse move ended the screen saver")
                display.xdotool("mousemove", "150", "120")
                status, _, err = finish(process, timeout=10)
                self.assertEqual(status, 0, err)
            finally:
                stop(process)

    def test_ends_on_a_key(self):
        with TempDir() as folder, Display(320, 240) as display:
            process = self.start_saver(folder, display)
            try:
                display.xdotool("key", "space")
                status, _, err = finish(process, timeout=10)
                self.assertEqual(status, 0, err)
            finally:
                stop(process)


if __name__ == "__main__":
    main()
