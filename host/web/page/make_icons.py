#!/usr/bin/env python3
"""Draws the page's app icons as PNG files: a wave across a dark rounded
square, the same picture as icon.svg. Usage: make_icons.py DIR SIZE..."""
import math
import struct
import sys
import zlib

BACKGROUND = (0x10, 0x24, 0x3A)
WAVE = (0x5F, 0xC7, 0xE8)
CORNER = 0.18      # of the side
THICKNESS = 0.05   # of the side, the wave's stroke
SAMPLES = 400


def wave(x):
    """The wave's height at x (both 0..1 of the side): one and a half
    periods that fade in and out across the middle of the square."""
    t = (x - 0.14) / 0.72
    envelope = math.sin(math.pi * t)
    return 0.5 - 0.26 * envelope * math.sin(2 * math.pi * 1.5 * t)


def inside_square(x, y):
    dx = max(CORNER - x, 0, x - (1 - CORNER))
    dy = max(CORNER - y, 0, y - (1 - CORNER))
    return dx * dx + dy * dy <= CORNER * CORNER


def pixels(size):
    points = [(0.14 + 0.72 * i / SAMPLES, wave(0.14 + 0.72 * i / SAMPLES)) for i in range(SAMPLES + 1)]
    near = [[False] * size for _ in range(size)]
    reach = THICKNESS / 2
    for px, py in points:
        for y in range(max(0, int((py - reach) * size)), min(size, int((py + reach) * size) + 2)):
            for x in range(max(0, int((px - reach) * size)), min(size, int((px + reach) * size) + 2)):
                if ((x + 0.5) / size - px) ** 2 + ((y + 0.5) / size - py) ** 2 <= reach * reach:
                    near[y][x] = True
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            if not inside_square((x + 0.5) / size, (y + 0.5) / size):
                row += bytes((0, 0, 0, 0))
            else:
                row += bytes(WAVE if near[y][x] else BACKGROUND) + b"\xff"
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(size):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels(size), 9)) +
            chunk(b"IEND", b""))


if __name__ == "__main__":
    folder = sys.argv[1]
    for size in map(int, sys.argv[2:]):
        with open(f"{folder}/icon-{size}.png", "wb") as f:
            f.write(png(size))
