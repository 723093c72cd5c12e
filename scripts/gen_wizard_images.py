#!/usr/bin/env python3
"""Writes a wizard's banner bitmap and program icon (development-time tool;
the files are committed).

Banner: 396 x 112 pixels, 8 bits per pixel with a 256-colour table,
uncompressed, a horizontal blend from the hue's dark shade to white with a
band along the bottom; the pages stretch it to 610 x 65.
Icon: one group of nine images, 48, 32 and 16 pixels square, each at 4, 8
and 32 bits per pixel: a rounded square of the hue with a white "Z".

    gen_wizard_images.py BANNER.bmp ICON.ico [--hue R,G,B]
"""
import argparse
import struct

BANNER_WIDTH, BANNER_HEIGHT = 396, 112


def blend(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def palette(hue):
    """256 entries: 0-223 the blend from dark to white, 224-255 the band."""
    dark = tuple(c // 3 for c in hue)
    entries = [blend(dark, (255, 255, 255), i / 223) for i in range(224)]
    entries += [blend(hue, dark, i / 31) for i in range(32)]
    return entries


def bmp_8bit(width, height, pixel, colours):
    """A bottom-up BITMAPINFOHEADER bitmap; pixel(x, y) gives an index, y from the top."""
    stride = (width + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytes(pixel(x, y) for x in range(width))
        rows.append(row + b"\0" * (stride - width))
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    bits = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(bits), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    return header + info + table + bits


def banner(hue):
    band = BANNER_HEIGHT - 10

    def pixel(x, y):
        if y >= band:
            return 224 + (x * 31) // (BANNER_WIDTH - 1)
        return (x * 223) // (BANNER_WIDTH - 1)

    return bmp_8bit(BANNER_WIDTH, BANNER_HEIGHT, pixel, palette(hue))


def icon_mask(size):
    """For each pixel: 0 outside, 1 the square, 2 the letter."""
    radius = size // 6
    stroke = max(1, size // 8)
    inset = size // 4

    def kind(x, y):
        cx, cy = min(x, size - 1 - x), min(y, size - 1 - y)
        if cx < radius and cy < radius and (radius - cx) ** 2 + (radius - cy) ** 2 > radius ** 2:
            return 0
        inside = inset <= x < size - inset and inset <= y < size - inset
        if inside and (y < inset + stroke or y >= size - inset - stroke):
            return 2
        if inside:
            # The diagonal of the Z, from top right to bottom left.
            span = size - 2 * inset
            diagonal = (size - inset - 1) - (y - inset) * (span - 1) / max(1, span - 1)
            if abs(x - diagonal) < stroke:
                return 2
        return 1

    return [[kind(x, y) for x in range(size)] for y in range(size)]


def icon_image(size, bits, hue):
    mask = icon_mask(size)
    white = (255, 255, 255)
    if bits == 32:
        rows = []
        for y in reversed(range(size)):
            row = b""
            for x in range(size):
                k = mask[y][x]
                r, g, b = white if k == 2 else hue
                row += struct.pack("<BBBB", b, g, r, 0 if k == 0 else 255)
            rows.append(row)
        colours = b""
    else:
        count = 16 if bits == 4 else 256
        table = [(0, 0, 0), hue, white] + [(0, 0, 0)] * (count - 3)
        colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table)
        rows = []
        for y in reversed(range(size)):
            indexes = [mask[y][x] for x in range(size)]
            if bits == 8:
                row = bytes(indexes)
            else:
                row = bytes((indexes[i] << 4) | indexes[i + 1] for i in range(0, size, 2))
            rows.append(row + b"\0" * ((4 - len(row) % 4) % 4))
    # The AND mask: 1 bit per pixel, set where the icon is transparent.
    and_rows = []
    for y in reversed(range(size)):
        row = bytearray((size + 7) // 8)
        for x in range(size):
            if mask[y][x] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        and_rows.append(bytes(row) + b"\0" * ((4 - len(row) % 4) % 4))
    xor = b"".join(rows)
    and_mask = b"".join(and_rows)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, len(xor) + len(and_mask), 0, 0,
                       0 if bits == 32 else (16 if bits == 4 else 256), 0)
    return info + colours + xor + and_mask


def icon(hue):
    images = [(size, bits) for size in (48, 32, 16) for bits in (4, 8, 32)]
    data = [icon_image(size, bits, hue) for size, bits in images]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory = b""
    for (size, bits), body in zip(images, data):
        colours = 16 if bits == 4 else 0
        directory += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(body), offset)
        offset += len(body)
    return header + directory + b"".join(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("banner")
    parser.add_argument("icon")
    parser.add_argument("--hue", default="0,84,166", help="the wizard's colour as R,G,B")
    options = parser.parse_args()
    hue = tuple(int(c) for c in options.hue.split(","))
    with open(options.banner, "wb") as f:
        f.write(banner(hue))
    with open(options.icon, "wb") as f:
        f.write(icon(hue))


if __name__ == "__main__":
    main()
