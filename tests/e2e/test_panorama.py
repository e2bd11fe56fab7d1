"""A packed panorama on screen: the start view, building up tile by tile,
looking around with the mouse, the 26-tile layout without gaps, and a
two-panorama tour followed by a click."""

import os
import shutil
import subprocess
import time
import unittest

from content import BLUE, CUBE_COLOURS, GREEN, RED, cube, pack_panorama, solid_tile, viewer_with
from harness import DEADLINE, GREY, Display, TempDir, click_until_it_leaves, main, near, stop, wait_for_pixel

TOUR = '"A" 0 0 30 "B" 0 0 80\n"B" 0 0 30 "A" 0 0 80\n'


def unbuilt_fraction(shot, step=8):
    """The share of the screen no tile covers yet: the empty scene's grey, or
    the black of a fresh context or of the bare X screen."""
    samples = [shot.pixel(x, y) for y in range(0, shot.height, step) for x in range(0, shot.width, step)]
    return sum(1 for p in samples if p in (GREY, (0, 0, 0))) / len(samples)


class Cube(unittest.TestCase):
    def test_front_at_start_then_the_mouse_turns_the_view_right(self):
        with TempDir() as folder, Display(800, 600) as display:
            viewer = display.start([viewer_with(folder, cube(folder))])
            try:
                wait_for_pixel(display, 400, 300, RED, tolerance=40)
                display.screenshot("cube-front.png")
                time.sleep(0.5)
                turned = False
                for _ in range(100):  # Game Style: each move to the right adds to the turn
                    display.xdotool("mousemove_relative", "--", 60, 0)
                    time.sleep(0.03)
                    if near(display.screenshot().centre(), GREEN, 40):
                        turned = True
                        break
                display.screenshot("cube-turned-right.png")
                self.assertTrue(turned, "the right face (green) never reached the centre")
            finally:
                stop(viewer)


class Loading(unittest.TestCase):
    def test_tiles_appear_one_by_one_while_frames_run(self):
        with TempDir() as folder, Display(800, 600) as display:
            noise = os.path.join(folder, "noise.jpg")
            # Noise squeezed into mid-tones: no pixel of it may pass for the
            # empty scene's grey or for black.
            subprocess.run(["convert", "-size", "2048x2048", "xc:gray", "+noise", "Random",
                            "+level", "20%,75%", "-sampling-factor", "1x1", "-quality", "92",
                            noise], check=True)
            tiles = []
            for i in range(22):
                tiles.append(os.path.join(folder, "t%02d.jpg" % i))
                shutil.copy(noise, tiles[-1])
            panorama = pack_panorama(os.path.join(folder, "noise.360"), tiles, "26", ["--first", "1"])
            viewer = display.start([viewer_with(folder, panorama)])
            try:
                # The tiles arrive within a fraction of a second: the screen is grabbed as
                # fast as it goes and looked at afterwards, until it stays covered.
                shots = []
                deadline = time.time() + DEADLINE
                while time.time() < deadline:
                    shots.append(display.screenshot())
                    if len(shots) % 10 == 0 and all(unbuilt_fraction(shot) == 0
                                                    for shot in (shots[-10], shots[-1])):
                        break
                fractions = [unbuilt_fraction(shot) for shot in shots]
                between = sorted({round(f, 3) for f in fractions if 0.02 < f < 0.98})
                self.assertEqual(fractions[-1], 0, "the panorama never covered the screen")
                self.assertGreaterEqual(len(between), 2, "no partly built frames: %s" % fractions)
            finally:
                stop(viewer)


class TwentySixTiles(unittest.TestCase):
    def test_tiles_close_without_gaps_in_any_direction(self):
        colour = (200, 120, 60)
        with TempDir() as folder, Display(800, 600) as display:
            tiles = [solid_tile(os.path.join(folder, "t%02d.jpg" % i), 256, colour) for i in range(22)]
            panorama = pack_panorama(os.path.join(folder, "solid26.360"), tiles, "26")
            viewer = display.start([viewer_with(folder, panorama)])
            try:
                wait_for_pixel(display, 400, 300, colour, tolerance=24)
                time.sleep(0.5)
                moves = [(0, 0)] + [(37, 0)] * 6 + [(0, -31)] * 6 + [(23, 19)] * 8 + [(0, 41)] * 8
                for dx, dy in moves:
                    display.xdotool("mousemove_relative", "--", dx, dy)
                    time.sleep(0.08)
                    shot = display.screenshot()
                    # Between the overlay's rows at the top and the bottom.
                    bad = [(x, y) for y in range(72, 500, 3) for x in range(0, 800, 3)
                           if not near(shot.pixel(x, y), colour, 24)]
                    if bad:
                        display.screenshot("solid26-gap.png")
                    self.assertEqual(bad[:5], [], "pixels off the tile colour")
            finally:
                stop(viewer)


class Tour(unittest.TestCase):
    def test_a_click_follows_the_link_through_a_white_flash(self):
        with TempDir() as folder, Display(800, 600) as display:
            tour = os.path.join(folder, "360.pan")
            with open(tour, "w") as f:
                f.write(TOUR)
            b_colours = [BLUE] + CUBE_COLOURS[1:2] + [RED] + CUBE_COLOURS[3:]
            a = viewer_with(folder, cube(folder, "a.360"), "360_A.exe", items=[tour])
            viewer_with(folder, cube(folder, "b.360", colours=b_colours), "360_B.exe", items=[tour])
            viewer = display.start([a])
            try:
                wait_for_pixel(display, 400, 300, RED, tolerance=40)
                display.xdotool("mousemove", 400, 300)
                brightest = click_until_it_leaves(display, RED)
                deadline = time.time() + DEADLINE
                while time.time() < deadline:
                    centre = display.screenshot().centre()
                    brightest = max(brightest, min(centre))
                    if near(centre, BLUE, 40) and brightest > 0:
                        break
                display.screenshot("tour-arrived.png")
                self.assertGreaterEqual(brightest, 200, "the flash never reached white")
                wait_for_pixel(display, 400, 300, BLUE, tolerance=40)
            finally:
                stop(viewer)


if __name__ == "__main__":
    main()
