"""Panoramas for end-to-end tests: tile pictures drawn as PPM, turned into
JPEG by ImageMagick, packed by vorit-pack into ".360" files and viewers."""

import os
import subprocess

from harness import PACK, VIEWER

RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
YELLOW, WHITE, BLACK = (255, 255, 0), (255, 255, 255), (0, 0, 0)

# Faces in the order of the panorama's textures: front (-z), right, back,
# left, top, bottom.
CUBE_COLOURS = [RED, GREEN, BLUE, YELLOW, WHITE, BLACK]

# Five-by-three dot glyphs for the numbered grids.
_DIGITS = ["111101101101111", "010110010010111", "111001111100111", "111001111001111",
           "101101111001001", "111100111001111", "111100111101111", "111001001001001",
           "111101111101111", "111101111001111"]


def _write_jpeg(path, edge, pixel):
    """pixel(x, y) -> (r, g, b) for every pixel of an edge x edge picture."""
    ppm = path + ".ppm"
    with open(ppm, "wb") as out:
        out.write(b"P6 %d %d 255\n" % (edge, edge))
        out.write(bytes(c for y in range(edge) for x in range(edge) for c in pixel(x, y)))
    subprocess.run(["convert", ppm, "-quality", "95", "-sampling-factor", "1x1", path], check=True)
    os.remove(ppm)
    return path


def solid_tile(path, edge, colour):
    return _write_jpeg(path, edge, lambda x, y: colour)


def numbered_tile(path, edge, number, colour, cells=8):
    """A grid of cells lines on colour with number written large in the middle."""
    text = str(number)
    scale = max(1, edge // (6 * max(2, len(text)) + 4))
    width, height = (4 * len(text) - 1) * scale, 5 * scale
    left, top = (edge - width) // 2, (edge - height) // 2
    step = max(1, edge // cells)

    def pixel(x, y):
        dx, dy = x - left, y - top
        if 0 <= dx < width and 0 <= dy < height:
            gx, gy = dx // scale, dy // scale
            if gx % 4 != 3 and _DIGITS[int(text[gx // 4])][gy * 3 + gx % 4] == "1":
                return BLACK
        if x % step == 0 or y % step == 0:
            return WHITE
        return colour
    return _write_jpeg(path, edge, pixel)


def pack_panorama(out, tiles, layout=None, extra=()):
    """Runs vorit-pack panorama; tiles in texture order. layout None: the
    basic form from six faces, else "cube" or "26"."""
    if layout is None:
        args = [PACK, "panorama", "--faces"] + list(tiles)
    else:
        args = [PACK, "panorama", "--tiles"] + list(tiles) + ["--layout", layout]
    subprocess.run(args + ["--out", out] + list(extra), check=True, capture_output=True)
    return out


def cube(folder, name="cube.360", edge=512, colours=CUBE_COLOURS, layout=None):
    """A cube of solid faces (default: front red, right green, back blue,
    left yellow, top white, bottom black)."""
    faces = [solid_tile(os.path.join(folder, "face%d.jpg" % i), edge, c) for i, c in enumerate(colours)]
    return pack_panorama(os.path.join(folder, name), faces, layout)


def twenty_six(folder, name="pano26.360", edge=256, numbered=True, colours=None):
    """A 26-tile panorama of 22 textures: texture i solid in colours[i], or a
    numbered grid showing i on a colour of its own."""
    paths = []
    for i in range(22):
        colour = colours[i] if colours else ((i * 97) % 256, (i * 53 + 80) % 256, (i * 29 + 160) % 256)
        path = os.path.join(folder, "tile%02d.jpg" % i)
        paths.append(numbered_tile(path, edge, i, colour) if numbered else solid_tile(path, edge, colour))
    return pack_panorama(os.path.join(folder, name), paths, "26")


def viewer_with(folder, panorama, name="360_Test.exe", viewer=None, items=()):
    """A copy of the viewer carrying panorama (and items) as its payload."""
    out = os.path.join(folder, name)
    subprocess.run([PACK, "build", "--viewer", viewer or VIEWER, "--out", out] + list(items) + [panorama],
                   check=True, capture_output=True)
    return out
