"""Writes the viewer's icon: a 32 x 32 globe with a meridian and an equator,
as a one-image .ico file (32-bit BGRA bitmap with an empty AND mask).

Usage: make_icon.py OUTPUT.ico
"""
import math
import struct
import sys

SIZE = 32


def pixel(x, y):
    """BGRA of the pixel whose centre is (x + 0.5, y + 0.5), y downward."""
    cx, cy = x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2
    r = math.hypot(cx, cy) / (SIZE / 2 - 1)
    if r > 1.0:
        return (0, 0, 0, 0)
    # Latitude and longitude lines of an orthographic globe.
    lon = math.asin(max(-1.0, min(1.0, cx / math.sqrt(max(1e-9, (SIZE / 2 - 1) ** 2 - cy * cy)))))
    lat = math.asin(max(-1.0, min(1.0, cy / (SIZE / 2 - 1))))
    on_line = abs(math.sin(3 * lon)) < 0.15 or abs(math.sin(4 * lat)) < 0.15 or r > 0.93
    shade = 1.0 - 0.35 * r
    if on_line:
        return (int(250 * shade), int(240 * shade), int(220 * shade), 255)
    return (int(200 * shade), int(120 * shade), int(30 * shade), 255)


def main():
    rows = []
    for y in range(SIZE - 1, -1, -1):  # bitmaps run bottom-up
        rows.append(b"".join(struct.pack("4B", *pixel(x, y)) for x in range(SIZE)))
    xor = b"".join(rows)
    mask = bytes(SIZE * SIZE // 8)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    image = header + xor + mask
    icon = struct.pack("<HHH", 0, 1, 1)
    icon += struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    with open(sys.argv[1], "wb") as out:
        out.write(icon + image)


if __name__ == "__main__":
    main()
