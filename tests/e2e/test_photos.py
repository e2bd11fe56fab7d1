"""Photos from 360-degree cameras opened directly: the same picture as the
packed panorama, built up tile by tile; pictures that are no panorama are
refused with a message before any window opens."""

import os
import struct
import subprocess
import time
import zlib

from harness import (DEADLINE, PACK, VIEWER, Display, TempDir, answer_message_box, main, near, stop, wait_for,
                     wait_for_pixel)
import unittest

WIDTH, HEIGHT = 800, 600
NEUTRAL = (128, 128, 128)


def photo(path, width=4096, height=2048):
    """A sphere of colour gradients under a checkerboard, detailed enough
    to show a misplaced pixel."""
    subprocess.run(
        ["convert", "-size", "%dx%d" % (height, width), "gradient:red-blue", "-rotate", "90",
         "(", "-size", "%dx%d" % (width, height), "gradient:black-green", ")",
         "-compose", "plus", "-composite",
         "(", "-size", "%dx%d" % (width // 8, height // 8), "pattern:checkerboard",
         "-scale", "800%", ")", "-compose", "multiply", "-composite",
         "-quality", "92", path], check=True)
    return path


def gpano(path, **fields):
    args = ["exiv2"]
    for name, value in fields.items():
        kind = "" if name == "ProjectionType" else "XmpText "
        args += ["-M", "set Xmp.GPano.%s %s%s" % (name, kind, value)]
    subprocess.run(args + [path], check=True)
    return path


# Between the overlay's top corners (progress bar, corner plate) and the
# zoom indicator at the bottom: the panorama alone.
PANORAMA_ROWS = range(60, HEIGHT - 110, 3)
BAR = (90, 170, 255)


def differences(a, b, columns=range(0, WIDTH, 3), rows=PANORAMA_ROWS):
    """Per-channel differences of two screenshots over a grid of pixels."""
    out = []
    for y in rows:
        for x in columns:
            out += [abs(p - q) for p, q in zip(a.pixel(x, y), b.pixel(x, y))]
    return sorted(out)


def progress(shot):
    """How far the progress bar reaches, in pixels."""
    return sum(near(shot.pixel(x, 44), BAR, 30) for x in range(12, 130))


def lit(pixel):
    """Brighter than the near-black pictures the viewer presents at start,
    while it finds out whether its window keeps the last picture."""
    return max(pixel) > 16


def complete(shot):
    """No black texel left where a tile is still missing, and a picture."""
    samples = [shot.pixel(x, y) for x in range(0, WIDTH, 40) for y in range(0, HEIGHT, 40)]
    return all(p != (0, 0, 0) for p in samples) and any(lit(p) for p in samples)


def wait_loaded(display, name):
    """The viewer's first complete picture, and every picture taken on the
    way there."""
    shots = []
    deadline = time.time() + DEADLINE
    while time.time() < deadline:
        shot = display.screenshot()
        shots.append(shot)
        if complete(shot) and display.shown_windows_titled("Vorit"):
            time.sleep(0.3)
            return display.screenshot(name), shots
        time.sleep(0.05)
    raise AssertionError("the panorama never loaded")


def loaded_view(display, args, name, prefix=()):
    process = display.start(list(prefix) + [VIEWER] + list(args))
    try:
        return wait_loaded(display, name)
    finally:
        stop(process)


def neutral_pixels(shot):
    """Where the neutral grey beyond a cropped picture shows."""
    return [(x, y) for y in range(0, HEIGHT, 4) for x in range(0, WIDTH, 4)
            if near(shot.pixel(x, y), NEUTRAL, 4)]


def settled(display, timeout=20):
    """The screen once it stops changing (the view has stopped turning)."""
    deadline = time.time() + timeout
    previous = display.screenshot()
    while time.time() < deadline:
        time.sleep(0.3)
        shot = display.screenshot()
        if shot.raw == previous.raw:
            return shot
        previous = shot
    raise AssertionError("the view never stopped turning")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def png_with_header(path, width, height):
    """A PNG whose header claims width x height (its checksum right) over
    the pixels of a 16 x 8 picture."""
    subprocess.run(["convert", "-size", "16x8", "xc:red", path], check=True)
    data = read(path)
    ihdr = struct.pack(">II", width, height) + data[24:29]
    chunk = b"IHDR" + ihdr
    data = data[:8] + struct.pack(">I", 13) + chunk + struct.pack(">I", zlib.crc32(chunk)) + data[33:]
    write(path, data)
    return path


class PhotoTest(unittest.TestCase):
    def test_photo_shows_the_packed_start_view_building_up_tile_by_tile(self):
        with TempDir() as folder, Display(WIDTH, HEIGHT) as display:
            picture = photo(os.path.join(folder, "camera.jpg"))
            packed = os.path.join(folder, "camera.360")
            subprocess.run([PACK, "panorama", "--equirect", picture, "--layout", "26", "--out", packed],
                           check=True, capture_output=True)
            expected, _ = loaded_view(display, [packed], "photo-packed.png")
            shown, _ = loaded_view(display, [picture], "photo-direct.png")
            d = differences(expected, shown)
            self.assertLess(sum(d) / len(d), 2.0)
            self.assertLess(d[len(d) * 99 // 100], 12)
            # On one core the conversion of a large photo takes long enough
            # to watch, each tile for several screenshots even on a busy
            # machine: the front tiles come first, the rest follow one by one.
            large = photo(os.path.join(folder, "large.jpg"), 8192, 4096)
            _, shots = loaded_view(display, [large], "photo-one-core.png", ["taskset", "-c", "0"])
            partial = [s for s in shots if lit(s.centre()) and not complete(s)]
            self.assertTrue(partial, "no picture showed part of the panorama")
            blacks = [sum(s.pixel(x, y) == (0, 0, 0) for x in range(0, WIDTH, 40) for y in range(0, HEIGHT, 40))
                      for s in partial]
            self.assertGreater(len(set(blacks)), 1, "the tiles did not arrive one by one")
            bars = [progress(s) for s in partial]
            self.assertEqual(bars, sorted(bars))
            self.assertGreater(len(set(bars) - {0}), 1, "the progress bar did not move: %s" % bars)

    def test_enter_goes_on_to_the_next_photo_of_the_folder(self):
        with TempDir() as folder, Display(WIDTH, HEIGHT) as display:
            first = os.path.join(folder, "a.jpg")
            subprocess.run(["convert", "-size", "512x256", "xc:red", first], check=True)
            subprocess.run(["convert", "-size", "300x200", "xc:green", os.path.join(folder, "b.jpg")], check=True)
            subprocess.run(["convert", "-size", "512x256", "xc:blue", os.path.join(folder, "c.png")], check=True)
            process = display.start([VIEWER, first])
            try:
                shown, _ = wait_loaded(display, "next-first.png")  # Enter waits while a panorama loads
                self.assertTrue(near(shown.centre(), (255, 0, 0), 12), shown.centre())
                display.xdotool("mousemove", WIDTH // 2, HEIGHT // 2)
                display.xdotool("key", "Return")
                # The flat picture is passed over without a word.
                wait_for_pixel(display, WIDTH // 2, HEIGHT // 2, (0, 0, 255), tolerance=12)
                self.assertEqual(len(display.windows_titled("Vorit")), 1)
            finally:
                stop(process)

    def test_pictures_that_are_no_panorama_are_refused_with_a_message(self):
        with TempDir() as folder, Display(WIDTH, HEIGHT) as display:
            flat = os.path.join(folder, "flat.jpg")
            subprocess.run(["convert", "-size", "3000x2000", "gradient:red-blue", flat], check=True)
            whole = photo(os.path.join(folder, "whole.jpg"), 1024, 512)
            cut = os.path.join(folder, "cut.jpg")
            write(cut, read(whole)[:20000])
            zero = photo(os.path.join(folder, "zero.jpg"), 1024, 512)
            gpano(zero, ProjectionType="equirectangular", FullPanoWidthPixels=0)
            huge = photo(os.path.join(folder, "huge.jpg"), 1024, 512)
            gpano(huge, ProjectionType="equirectangular", FullPanoWidthPixels=10 ** 9,
                  CroppedAreaImageWidthPixels=1024, CroppedAreaImageHeightPixels=512)
            cases = [
                (flat, "3000 x 2000 pixels is not 2:1"),
                (cut, "damaged JPEG data"),
                (png_with_header(os.path.join(folder, "lying.png"), 4096, 2048), "damaged PNG data"),
                (zero, "full panorama of 0 x 0 pixels"),
                (huge, "full panorama of 1000000000 x 500000000 pixels"),
            ]
            for path, text in cases:
                with self.subTest(os.path.basename(path)):
                    process = display.start([VIEWER, path])
                    wait_for(lambda: display.windows_titled("Vorit"), DEADLINE, "the message box")
                    # Only the message box: the viewer's window never opened.
                    self.assertEqual(len(display.windows_titled("Vorit")), 1)
                    status, err = answer_message_box(display, process)
                    self.assertEqual(status, 1)
                    self.assertIn(text, err)

    def test_cropped_panorama_lies_where_the_full_one_does(self):
        with TempDir() as folder, Display(WIDTH, HEIGHT) as display:
            full = photo(os.path.join(folder, "full.jpg"))
            crop = os.path.join(folder, "crop.jpg")
            # Yaw -74.5 ... 101.3 degrees, pitch -54.8 ... 54.8 degrees.
            subprocess.run(["convert", full, "-crop", "2000x1248+1200+400", "+repage", "-quality", "92",
                            crop], check=True)
            gpano(crop, ProjectionType="equirectangular", FullPanoWidthPixels=4096,
                  FullPanoHeightPixels=2048, CroppedAreaImageWidthPixels=2000,
                  CroppedAreaImageHeightPixels=1248, CroppedAreaLeftPixels=1200,
                  CroppedAreaTopPixels=400)
            info = subprocess.run([PACK, "info", crop], capture_output=True, text=True, check=True).stdout
            self.assertIn("CroppedAreaLeftPixels: 1200", info)
            self.assertIn("covers 175.78 x 109.69 degrees, its middle at yaw 13.36, pitch 0.00", info)
            # vorit-pack places the crop as the viewer does.
            packed = os.path.join(folder, "crop.360")
            subprocess.run([PACK, "panorama", "--equirect", crop, "--layout", "26", "--out", packed],
                           check=True, capture_output=True)
            expected, _ = loaded_view(display, [full], "crop-full.png")
            packed_view, _ = loaded_view(display, [packed], "crop-packed.png")
            d = differences(expected, packed_view)
            self.assertLess(sum(d) / len(d), 2.0)
            process = display.start([VIEWER, crop])
            try:
                shown, _ = wait_loaded(display, "crop-direct.png")
                d = differences(expected, shown)
                self.assertLess(sum(d) / len(d), 2.0)
                self.assertLess(d[len(d) * 99 // 100], 12)
                # Turning hard left stops before the crop's edge shows.
                for _ in range(60):
                    display.xdotool("mousemove_relative", "--", -60, 0)
                    time.sleep(0.03)
                turned = settled(display)
                display.screenshot("crop-turned.png")
                self.assertNotEqual(turned.pixel(WIDTH // 2 + 40, HEIGHT // 2), shown.pixel(WIDTH // 2 + 40, HEIGHT // 2))
                self.assertEqual(neutral_pixels(turned), [])
            finally:
                stop(process)

    def test_a_cropped_photo_shows_no_grey_past_its_edges(self):
        """A phone's panorama, 90 degrees tall, opened directly and packed
        from its metadata or from --hfov/--vfov: looking up or down as far
        as the view goes, at the start zoom, the picture reaches the
        screen's edges."""
        with TempDir() as folder, Display(WIDTH, HEIGHT) as display:
            full = photo(os.path.join(folder, "full.jpg"))
            plain = os.path.join(folder, "plain.jpg")
            subprocess.run(["convert", full, "-crop", "4096x1024+0+512", "+repage", "-quality", "92", plain],
                           check=True)
            tagged = os.path.join(folder, "tagged.jpg")
            subprocess.run(["cp", plain, tagged], check=True)
            gpano(tagged, ProjectionType="equirectangular", FullPanoWidthPixels=4096,
                  FullPanoHeightPixels=2048, CroppedAreaImageWidthPixels=4096,
                  CroppedAreaImageHeightPixels=1024, CroppedAreaLeftPixels=0, CroppedAreaTopPixels=512)
            from_metadata = os.path.join(folder, "metadata.360")
            subprocess.run([PACK, "panorama", "--equirect", tagged, "--layout", "26", "--out", from_metadata],
                           check=True, capture_output=True)
            from_options = os.path.join(folder, "options.360")
            subprocess.run([PACK, "panorama", "--equirect", plain, "--hfov", "360", "--vfov", "90", "--layout",
                            "26", "--out", from_options], check=True, capture_output=True)
            for opened in (tagged, from_metadata, from_options):
                with self.subTest(os.path.basename(opened)):
                    display.xdotool("mousemove", WIDTH // 2, HEIGHT // 2)
                    process = display.start([VIEWER, opened])
                    try:
                        start, _ = wait_loaded(display, "cropped-start.png")
                        self.assertEqual(neutral_pixels(start), [])
                        display.xdotool("key", "ctrl+a")  # no idle drift
                        for key in ("Up", "Down"):
                            display.xdotool("keydown", key)
                            try:
                                shot = settled(display)
                            finally:
                                display.xdotool("keyup", key)
                            shot = display.screenshot("cropped-%s-%s.png" % (os.path.basename(opened), key))
                            self.assertNotEqual(differences(start, shot)[-1], 0, key + " did not turn the view")
                            self.assertEqual(neutral_pixels(shot), [], key)
                    finally:
                        stop(process)

if __name__ == "__main__":
    main()
