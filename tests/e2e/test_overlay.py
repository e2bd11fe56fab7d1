"""The overlay over a real panorama: the zoom indicator after a wheel notch,
the frame rate after R with the corner plate stepping aside (the bare
viewer's built-in pictures), and the help and exit pictures of a packed
viewer."""

import os
import subprocess
import unittest

from harness import (DEADLINE, GREY, PACK, VIEWER, Display, TempDir, main, near, stop, wait_for,
                     wait_for_screen)

SKY = (110, 140, 170)
WIDTH, HEIGHT = 1024, 768


def make_panorama(folder):
    """A cube of six faces in one even colour, so that anything else on the
    screen is the overlay."""
    faces = []
    for i in range(6):
        path = os.path.join(folder, "face%d.jpg" % i)
        subprocess.run(["convert", "-size", "128x128", "xc:rgb(%d,%d,%d)" % SKY, path], check=True)
        faces.append(path)
    out = os.path.join(folder, "360_Even.360")
    subprocess.run([PACK, "panorama", "--faces"] + faces + ["--out", out], check=True)
    return out


def count(shot, box, test):
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom) for x in range(left, right) if test(shot.pixel(x, y)))


def white(p):
    return min(p) > 225


def dark(p):
    return max(p) < 60


def sky(p):
    return near(p, SKY, 10)


# The zoom box and the focal length under it, bottom right.
ZOOM_BOX = (WIDTH - 76, HEIGHT - 63, WIDTH - 5, HEIGHT - 33)
ZOOM_READOUT = (WIDTH - 90, HEIGHT - 30, WIDTH - 8, HEIGHT - 4)
# The frame rate, top right, and the plate's corners on the right.
RATE = (WIDTH - 100, 10, WIDTH - 8, 36)
PLATE_TOP_RIGHT = (WIDTH - 150, 12, WIDTH - 14, 34)
PLATE_BOTTOM_RIGHT = (WIDTH - 150, HEIGHT - 34, WIDTH - 14, HEIGHT - 12)


class Overlay(unittest.TestCase):
    def start(self, display, folder):
        process = display.start([VIEWER, make_panorama(folder)])
        wait_for(lambda: sky(display.screenshot().pixel(WIDTH // 2, HEIGHT // 2)), DEADLINE,
                 "the panorama")
        return process

    def test_a_wheel_notch_shows_the_zoom_indicator_for_two_seconds(self):
        with TempDir() as folder, Display(WIDTH, HEIGHT) as display:
            viewer = self.start(display, folder)
            try:
                # The indicator shows at start and goes two seconds later.
                wait_for_screen(display, lambda s: count(s, ZOOM_BOX, dark) == 0,
                                "the start's zoom indicator to go")
                display.xdotool("mousemove", WIDTH // 2, HEIGHT // 2)
                display.xdotool("click", "4")
                shot = wait_for_screen(display, lambda s: count(s, ZOOM_BOX, dark) > 800, "the zoom box",
                                       "zoom-indicator.png")
                self.assertGreater(count(shot, ZOOM_READOUT, white), 60, "the focal length")
                # The plate has left the bottom right while the indicator shows.
                self.assertGreater(count(shot, PLATE_BOTTOM_RIGHT, sky), 1000)
                wait_for_screen(display, lambda s: count(s, ZOOM_BOX, dark) == 0,
                                "the zoom indicator to go")
                self.assertIsNone(viewer.poll())
            finally:
                stop(viewer)

    def test_r_shows_the_frame_rate_and_moves_the_plate_down(self):
        with TempDir() as folder, Display(WIDTH, HEIGHT) as display:
            viewer = self.start(display, folder)
            try:
                wait_for_screen(display, lambda s: count(s, PLATE_TOP_RIGHT, dark) > 1500, "the plate",
                                "plate-top-right.png")
                display.xdotool("mousemove", WIDTH // 2, HEIGHT // 2)
                display.xdotool("key", "r")
                # The digits, and the plate in its new place, from the frame after the key.
                shot = wait_for_screen(display, lambda s: count(s, RATE, white) > 40 and
                                       count(s, PLATE_BOTTOM_RIGHT, dark) > 1500,
                                       "the frame-rate digits and the plate moved down", "frame-rate.png")
                self.assertGreater(count(shot, PLATE_TOP_RIGHT, sky), 1000)
                # Without the frame rate the plate stays where it went.
                display.xdotool("key", "r")
                shot = wait_for_screen(display, lambda s: count(s, RATE, white) == 0,
                                       "the frame rate to go")
                self.assertGreater(count(shot, PLATE_BOTTOM_RIGHT, dark), 1500)
            finally:
                stop(viewer)

    def test_f1_and_esc_show_the_help_and_exit_pictures(self):
        with TempDir() as folder, Display(WIDTH, HEIGHT) as display:
            # A viewer carrying its panorama and the pictures vorit-pack adds,
            # not yet saved among the places: Esc offers to save it first.
            built = os.path.join(folder, "360_Even.exe")
            subprocess.run([PACK, "build", "--viewer", VIEWER, "--out", built,
                            make_panorama(folder)], check=True, capture_output=True)
            viewer = display.start([built], env={"XDG_DATA_HOME": os.path.join(folder, "data")})
            wait_for(lambda: sky(display.screenshot().pixel(WIDTH // 2, HEIGHT // 2)), DEADLINE,
                     "the panorama")
            try:
                display.xdotool("mousemove", WIDTH // 2, HEIGHT // 2)
                display.xdotool("key", "F1")
                # The page's panel fills the middle, unscaled, its text white.
                panel = (60, 120, WIDTH - 60, HEIGHT - 120)
                shot = wait_for_screen(display, lambda s: count(s, panel, dark) > 200000, "the help panel",
                                       "help.png")
                self.assertGreater(count(shot, panel, white), 3000, "the help text")
                display.xdotool("key", "Escape")
                wait_for_screen(display, lambda s: count(s, panel, dark) < 5000, "the help to close")
                display.xdotool("key", "Escape")
                offer = (WIDTH // 2 - 300, HEIGHT // 2 - 90, WIDTH // 2 + 300, HEIGHT // 2 + 90)
                shot = wait_for_screen(display, lambda s: count(s, offer, dark) > 40000, "the exit picture",
                                       "exit.png")
                self.assertGreater(count(shot, offer, white), 1000, "its text")
                self.assertIsNone(viewer.poll())
                display.xdotool("key", "Escape")
                wait_for(lambda: viewer.poll() is not None, DEADLINE, "the viewer to close")
            finally:
                stop(viewer)


if __name__ == "__main__":
    main()
