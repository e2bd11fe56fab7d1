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


def _body_tables():
    """The payload's byte scrambling: plain = bits of (stored ^ 0xA7) moved."""
    permutation = [3, 6, 0, 5, 1, 7, 2, 4]
    plain = []
    for stored in range(256):
        value = stored ^ 0xA7
        plain.append(sum(1 << permutation[bit] for bit in range(8) if value & (1 << bit)))
    stored = [0] * 256
    for s, p in enumerate(plain):
        stored[p] = s
    return bytes(plain), bytes(stored)


def damage_first_tile(panorama):
    """Overwrites the middle of the first tile's entropy-coded data of a
    basic-form ".360" (six faces) with marker bytes, as a broken download
    would; header and other tiles stay whole."""
    to_plain, to_stored = _body_tables()
    with open(panorama, "rb") as f:
        data = bytearray(f.read().translate(to_plain))
    body = 32  # magic, form word and six end offsets
    end = int.from_bytes(data[12:16], "little")
    scan = data.index(b"\xff\xda", body) + 2
    for i in range(scan + (body + end - scan) // 3, body + end - 2, 7):
        data[i] = 0xFF
    with open(panorama, "wb") as f:
        f.write(bytes(data).translate(to_stored))
    return panorama


def grey_cube(folder, name="grey.360", edge=256):
    """A cube of single-channel (grey-scale) JPEG faces, each a grey level of
    its own with a darker cross through it."""
    faces = []
    for i in range(6):
        level = 60 + 30 * i
        path = os.path.join(folder, "grey%d.jpg" % i)
        ppm = path + ".pgm"
        with open(ppm, "wb") as out:
            out.write(b"P5 %d %d 255\n" % (edge, edge))
            out.write(bytes(20 if abs(x - edge // 2) < 8 or abs(y - edge // 2) < 8 else level
                            for y in range(edge) for x in range(edge)))
        subprocess.run(["convert", ppm, "-colorspace", "Gray", "-type", "Grayscale", "-quality", "90",
                        path], check=True)
        os.remove(ppm)
        faces.append(path)
    return pack_panorama(os.path.join(folder, name), faces)
