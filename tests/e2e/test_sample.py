"""The built-in sample and tour folders made by vorit-pack: the sample opens
with its marked front at the centre and its link leads to the garden, and a
folder built from a three-panorama tour follows every link to the panorama
its line names."""

import os
import struct
import subprocess
import time
import unittest
import zlib

from harness import BUILD, DEADLINE, PACK, VIEWER, Display, TempDir, stop, wait_for

SAMPLE = os.path.join(BUILD, "sample", "360_Sample.exe")


def is_red(p):
    return p[0] > 170 and p[1] < 90 and p[2] < 90


def is_blue_sky(p):
    return p[2] > p[0] + 40


def is_dusk(p):
    return p[0] > p[2] + 15


def mean_of_row(shot, y):
    pixels = [shot.pixel(x, y) for x in range(0, shot.width, 8)]
    return tuple(sum(p[k] for p in pixels) / len(pixels) for k in range(3))


def write_png(path, width, height, rgb):
    """A PNG of one colour, written with zlib alone."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\0" + bytes(rgb) * width
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(row * height)))
        f.write(chunk(b"IEND", b""))


class BuiltInSample(unittest.TestCase):
    def test_front_at_the_centre_and_the_link_leads_to_the_garden(self):
        self.assertTrue(os.path.exists(SAMPLE), "the build makes " + SAMPLE)
        with Display(1024, 768) as display:
            viewer = display.start([SAMPLE])
            try:
                wait_for(lambda: is_red(display.screenshot().centre()), DEADLINE, "the red front marker")
                shot = display.screenshot("sample-start.png")
                self.assertTrue(is_blue_sky(mean_of_row(shot, 40)), mean_of_row(shot, 40))
                ground = mean_of_row(shot, 650)
                self.assertTrue(ground[1] > ground[0] and ground[1] > ground[2], ground)
                # The front's label stands above the marker, in red too.
                self.assertTrue(any(is_red(shot.pixel(x, y)) for x in range(430, 600, 3)
                                    for y in range(260, 310, 3)))
                # The sample's only link leads to the garden, whose sky is dusk.
                display.xdotool("mousemove", 900, 650, "click", "1")
                wait_for(lambda: is_dusk(mean_of_row(display.screenshot(), 40)), DEADLINE,
                         "the garden's dusk sky")
                display.screenshot("sample-garden.png")
            finally:
                stop(viewer)


class TourFolder(unittest.TestCase):
    COLOURS = {"Harbour": (200, 40, 40), "Market": (40, 200, 40), "Tower": (40, 40, 200)}

    def build(self, folder, tour_lines):
        pictures = []
        for name, colour in self.COLOURS.items():
            png = os.path.join(folder, name.lower() + ".png")
            write_png(png, 256, 128, colour)
            pano = os.path.join(folder, name + ".360")
            subprocess.run([PACK, "panorama", "--equirect", png, "--layout", "cube", "--tile", "64",
                            "--out", pano], check=True)
            pictures.append(pano)
        tour = os.path.join(folder, "tour.pan")
        with open(tour, "w") as f:
            f.write("".join(line + "\n" for line in tour_lines))
        out = os.path.join(folder, "out")
        result = subprocess.run([PACK, "tour", "--viewer", VIEWER, "--out", out, tour] + pictures,
                                capture_output=True, text=True)
        return result, out

    def test_each_link_leads_where_its_line_says(self):
        with TempDir() as folder, Display(640, 480) as display:
            result, out = self.build(folder, ['"Harbour" 0 0 30 "Market" 0 0 80',
                                              '"Market" 90 0 30 "Tower" 0 0 80',
                                              '"Tower" -90 0 30 "Harbour" 0 0 80'])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(sorted(os.listdir(out)),
                             ["360_Harbour.exe", "360_Market.exe", "360_Tower.exe"])
            info = subprocess.run([PACK, "info", out], capture_output=True, text=True)
            self.assertEqual(info.returncode, 0, info.stdout + info.stderr)
            self.assertNotIn("missing", info.stdout)
            viewer = display.start([os.path.join(out, "360_Harbour.exe")])

            def shows(name):
                centre = display.screenshot().centre()
                return all(abs(a - b) <= 12 for a, b in zip(centre, self.COLOURS[name]))

            def click_until(name):
                # A click during the previous transition is ignored, so click again.
                display.xdotool("mousemove", 320, 240, "click", "1")
                return any(shows(name) or time.sleep(0.25) for _ in range(8))

            try:
                wait_for(lambda: shows("Harbour"), DEADLINE, "Harbour")
                for name in ["Market", "Tower", "Harbour"]:
                    wait_for(lambda: click_until(name), DEADLINE, name)
            finally:
                stop(viewer)

    def test_a_link_to_a_missing_panorama_is_named_and_nothing_is_written(self):
        with TempDir() as folder:
            result, out = self.build(folder, ['"Harbour" 0 0 30 "Market" 0 0 80',
                                              '"Market" 0 0 30 "Lighthouse" 0 0 80'])
            self.assertNotEqual(result.returncode, 0)
            lines = result.stderr.strip().splitlines()
            self.assertEqual(len(lines), 1, result.stderr)
            self.assertIn('"Lighthouse"', lines[0])
            self.assertIn("tour.pan:2", lines[0])
            self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main(verbosity=2)
