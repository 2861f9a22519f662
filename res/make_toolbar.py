#!/usr/bin/env python3
"""Draws the hidden main window's tool-bar strip: Cut, Copy, Paste and About,
16 x 15 pixels each, as a 24-bit BMP. Standard library only; the output is the
same byte for byte each run.
    python3 res/make_toolbar.py
"""
import os
import struct

W, H = 16, 15
BACKGROUND = (192, 192, 192)  # the tool bar maps this grey to the button face
INK = (0, 0, 0)
PAPER = (255, 255, 255)
BLUE = (0, 0, 160)
BROWN = (128, 96, 32)

# One 16 x 15 picture per button; '#' ink, 'o' paper, 'b' blue, 'c' brown.
PICTURES = {
    "cut": [
        "................",
        "....#.....#.....",
        "....#.....#.....",
        "....#.....#.....",
        ".....#...#......",
        ".....#...#......",
        "......#.#.......",
        ".......#........",
        "......#.#.......",
        "...bbb...bbb....",
        "..b..b...b..b...",
        "..b..b...b..b...",
        "..b..b...b..b...",
        "...bb.....bb....",
        "................",
    ],
    "copy": [
        "................",
        ".######.........",
        ".#oooo##........",
        ".#o##o#o#.......",
        ".#oooo######....",
        ".#o###oooo##....",
        ".#ooo#o##o#o#...",
        ".#o###oooo#####.",
        ".#ooo#o######o#.",
        ".#####oooooooo#.",
        ".....#o######o#.",
        ".....#oooooooo#.",
        ".....#o######o#.",
        ".....##########.",
        "................",
    ],
    "paste": [
        "................",
        ".....####.......",
        ".cccc#oo#cccc...",
        ".c..########c...",
        ".c..........c...",
        ".c....#########.",
        ".c....#ooooooo#.",
        ".c....#o#####o#.",
        ".c....#ooooooo#.",
        ".c....#o#####o#.",
        ".c....#ooooooo#.",
        ".c....#o###ooo#.",
        ".cccc.#ooooooo#.",
        "......#########.",
        "................",
    ],
    "about": [
        "................",
        "......bbbb......",
        ".....bbbbbb.....",
        ".....bb..bb.....",
        ".........bb.....",
        "........bb......",
        ".......bb.......",
        ".......bb.......",
        ".......bb.......",
        "................",
        ".......bb.......",
        ".......bb.......",
        "................",
        "................",
        "................",
    ],
}
ORDER = ["cut", "copy", "paste", "about"]
COLOURS = {".": BACKGROUND, "#": INK, "o": PAPER, "b": BLUE, "c": BROWN}


def bmp(width, height, pixel):
    row_size = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):  # BMP rows run bottom-up
        row = b"".join(bytes(reversed(pixel(x, y))) for x in range(width))
        rows.append(row + b"\0" * (row_size - len(row)))
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return header + info + data


def main():
    def pixel(x, y):
        return COLOURS[PICTURES[ORDER[x // W]][y][x % W]]

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "toolbar.bmp")
    with open(path, "wb") as out:
        out.write(bmp(W * len(ORDER), H, pixel))


if __name__ == "__main__":
    main()
