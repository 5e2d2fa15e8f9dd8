#!/usr/bin/env python3
"""Writes app.ico: a golden key, 32x32 and 16x16, 16 colours each.

The picture is drawn from shapes measured in fractions of the image, so both
sizes come from one description. Run it again after changing the shapes and
commit the new app.ico with it:  python3 res/make_icon.py res/app.ico
"""
import struct
import sys

# The standard 16-colour palette, so every display shows the same colours.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, OLIVE, YELLOW, WHITE = 0, 3, 11, 15
CLEAR = None


def in_key(u, v):
    """The key's body: a ring (the bow), a shaft and two teeth."""
    du, dv = u - 0.28, v - 0.50
    d2 = du * du + dv * dv
    ring = 0.095 ** 2 <= d2 <= 0.245 ** 2
    shaft = 0.44 <= u <= 0.94 and 0.43 <= v <= 0.57
    teeth = (0.64 <= u <= 0.75 or 0.82 <= u <= 0.94) and 0.57 <= v <= 0.72
    return ring or shaft or teeth


def draw(n):
    """Rows of palette indices (or CLEAR), top row first."""
    body = [[in_key((x + 0.5) / n, (y + 0.5) / n) for x in range(n)] for y in range(n)]

    def at(x, y):
        return 0 <= x < n and 0 <= y < n and body[y][x]

    big = n >= 32
    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            if at(x, y):
                # Light from the top left: a bright upper edge, a dark lower one;
                # at 16 pixels the shaft is too thin for both.
                if not at(x, y + 1) and (big or not at(x + 1, y + 1)):
                    row.append(OLIVE)
                elif big and (not at(x - 1, y - 1) or not at(x, y - 1)):
                    row.append(WHITE)
                else:
                    row.append(YELLOW)
            elif any(at(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                row.append(BLACK)
            else:
                row.append(CLEAR)
        rows.append(row)
    return rows


def dib(rows):
    """A 4-bit icon image: header, palette, colour rows and mask rows, bottom up."""
    n = len(rows)
    colour_stride = (n * 4 + 31) // 32 * 4
    mask_stride = (n + 31) // 32 * 4
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(colour_stride)
        bits = bytearray(mask_stride)
        for x, index in enumerate(row):
            if index is CLEAR:
                bits[x // 8] |= 0x80 >> (x % 8)
                index = 0
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        colour += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + bytes(colour) + bytes(mask)


def icon_file(sizes):
    images = [dib(draw(n)) for n in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for n, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as f:
        f.write(icon_file([32, 16]))


if __name__ == "__main__":
    main()
