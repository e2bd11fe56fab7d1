"""What a user sees at 1920 x 1080, shot for the README (scripts/
readme_pictures.sh turns these shots into docs/): the built-in sample with
its overlay, the help page over it, and the browser of the sample's places."""

import os
import shutil
import subprocess
import unittest

from harness import BUILD, DEADLINE, PACK, VIEWER, Display, TempDir, main, stop, wait_for

SAMPLE_DIR = os.path.join(BUILD, "sample")
WIDTH, HEIGHT = 1920, 1080


def dark(p):
    return sum(p) < 180


def count(shot, box, test, step=2):
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom, step) for x in range(left, right, step)
               if test(shot.pixel(x, y)))


def blue_sky(p):
    return p[2] > p[0] + 40


class Pictures(unittest.TestCase):
    def test_the_sample_with_its_overlay_and_the_help_page(self):
        with TempDir() as folder, Display(WIDTH, HEIGHT) as display:
            viewer = display.start([os.path.join(SAMPLE_DIR, "360_Sample.exe")],
                                   env={"XDG_DATA_HOME": os.path.join(folder, "data")})
            try:
                wait_for(lambda: blue_sky(display.screenshot().pixel(WIDTH // 2, 40)), DEADLINE,
                         "the sample's sky")
                # A notch of the wheel shows the zoom indicator beside the plate.
                display.xdotool("mousemove", WIDTH // 2, HEIGHT // 2)
                display.xdotool("click", "4")
                zoom_box = (WIDTH - 76, HEIGHT - 63, WIDTH - 5, HEIGHT - 33)
                wait_for(lambda: count(display.screenshot(), zoom_box, dark, 1) > 800, DEADLINE,
                         "the zoom indicator")
                shot = display.screenshot("readme-panorama.png")
                self.assertGreater(count(shot, (WIDTH - 150, 12, WIDTH - 14, 34), dark, 1), 1500,
                                   "the corner plate")

                display.xdotool("key", "F1")
                panel = (WIDTH // 2 - 400, HEIGHT // 2 - 200, WIDTH // 2 + 400, HEIGHT // 2 + 200)
                wait_for(lambda: count(display.screenshot(), panel, dark) > 60000, DEADLINE,
                         "the help page")
                shot = display.screenshot("readme-help.png")
                self.assertGreater(count(shot, panel, lambda p: min(p) > 225), 500, "its text")
                self.assertIsNone(viewer.poll())
            finally:
                stop(viewer)

    def test_the_browser_of_the_samples_places(self):
        with TempDir() as folder, Display(WIDTH, HEIGHT) as display:
            for name in ("360_Sample.exe", "360_Garden.exe"):
                shutil.copy(os.path.join(SAMPLE_DIR, name), folder)
            browser = os.path.join(folder, "360x180\u00b0 Vorit.exe")
            subprocess.run([PACK, "build", "--viewer", VIEWER, "--out", browser], check=True,
                           capture_output=True)
            viewer = display.start([browser])
            try:
                # 160 x 120 thumbnails: eleven columns from x = 64, every 164
                # pixels, the first row at y = 128 below an empty one.
                # Their skies are bright; the veiled panorama behind is not.
                def both_shown():
                    shot = display.screenshot()
                    return all(sum(shot.pixel(64 + c * 164 + 76, 128 + 10)) > 330 for c in range(2))
                wait_for(both_shown, DEADLINE, "the two places' thumbnails")
                # The shown place, chosen at random, is selected: its frame.
                wait_for(lambda: any(max(display.screenshot().pixel(64 + c * 164 - 2, 128 + 60)) < 30
                                     for c in range(2)), DEADLINE, "the selection's frame")
                display.screenshot("readme-places.png")
                self.assertIsNone(viewer.poll())
            finally:
                stop(viewer)


if __name__ == "__main__":
    main()
