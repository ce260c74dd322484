#!/usr/bin/env python3
"""Draws the Kestrova brand files (standard library only): python3 make_brand.py [folder]."""

import math
import os
import struct
import sys
import zlib

PRIMARY = (0x25, 0x63, 0xEB)
PRIMARY_DARK = (0x1D, 0x4E, 0xD8)
TEXT = (0x11, 0x18, 0x27)
WHITE = (0xFF, 0xFF, 0xFF)

# 5 x 7 capitals of the word mark.
GLYPHS = {
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
}


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def icon_pixel(u, v):
    """RGBA of the icon at (u, v) in 0..1: a blue rounded square with a white K."""
    radius = 0.22
    cx = min(max(u, radius), 1 - radius)
    cy = min(max(v, radius), 1 - radius)
    if math.hypot(u - cx, v - cy) > radius:
        return None
    shade = 1 - 0.25 * v
    base = tuple(int(p * shade + d * (1 - shade)) for p, d in zip(PRIMARY, PRIMARY_DARK))
    stroke = 0.075
    strokes = [(0.34, 0.24, 0.34, 0.76), (0.36, 0.52, 0.66, 0.24), (0.44, 0.46, 0.68, 0.76)]
    if any(segment_distance(u, v, *s) < stroke for s in strokes):
        return WHITE + (255,)
    return base + (255,)


def render(width, height, pixel, samples=4):
    """Rows of RGBA bytes, each pixel averaged over samples x samples points."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    value = pixel((x + (sx + 0.5) / samples) / width, (y + (sy + 0.5) / samples) / height, x, y)
                    if value is not None:
                        for i in range(3):
                            acc[i] += value[i] * value[3]
                        acc[3] += value[3]
            n = samples * samples
            alpha = acc[3] // n
            if acc[3]:
                row += bytes(int(acc[i] / acc[3]) for i in range(3)) + bytes([alpha])
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png_bytes(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico_bytes(images):
    """An icon file of (size, png bytes) entries (PNG-compressed entries, Windows Vista and later)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def icon(size):
    return png_bytes(size, size, render(size, size, lambda u, v, x, y: icon_pixel(u, v)))


def word_mark_pixel(text, color, cell):
    def pixel(u, v, x, y, width, height):
        col = int(u * width) // cell
        row = int(v * height) // cell
        glyph_index, glyph_col = divmod(col, 6)
        if row >= 7 or glyph_index >= len(text) or glyph_col >= 5:
            return None
        return color + (255,) if GLYPHS[text[glyph_index]][row][glyph_col] == "1" else None
    return pixel


def logo(width, height, horizontal, text_color):
    word = "KESTROVA"
    cell = max(1, (height // 3) // 7) if horizontal else max(1, (width // len(word)) // 6)
    mark_w, mark_h = len(word) * 6 * cell, 7 * cell
    icon_side = height if horizontal else height - mark_h - cell * 3
    word_x = icon_side + cell * 3 if horizontal else (width - mark_w) // 2
    word_y = (height - mark_h) // 2 if horizontal else icon_side + cell * 3
    icon_x = 0 if horizontal else (width - icon_side) // 2
    glyphs = word_mark_pixel(word, text_color, cell)

    def pixel(u, v, x, y):
        px, py = u * width, v * height
        if icon_x <= px < icon_x + icon_side and py < icon_side:
            return icon_pixel((px - icon_x) / icon_side, py / icon_side)
        if word_x <= px < word_x + mark_w and word_y <= py < word_y + mark_h:
            return glyphs((px - word_x) / mark_w, (py - word_y) / mark_h, 0, 0, mark_w, mark_h)
        return None
    return png_bytes(width, height, render(width, height, pixel, samples=3))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    files = {
        "icon-source.png": icon(256),
        "icon.png": icon(64),
        "logo-horizontal.png": logo(372, 108, True, TEXT),
        "logo-horizontal-light.png": logo(372, 108, True, WHITE),
        "logo-vertical.png": logo(200, 200, False, TEXT),
    }
    files["app.ico"] = ico_bytes([(size, icon(size)) for size in (16, 32, 48, 256)])
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
