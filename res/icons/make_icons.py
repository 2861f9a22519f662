#!/usr/bin/env python3
"""Draws every picture of the program: the light bulbs of the tray indicator
and the application icon (a three-light signal tower).

Standard library only. Run it after changing a picture; it rewrites the .ico
files beside it and the PNGs under png/, byte for byte the same each run.
    python3 res/icons/make_icons.py
"""
import math
import os
import re
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUPERSAMPLE = 4

# name: (glass fill, glass outline); "clear" is an unlit bulb.
BULBS = {
    "lamp_off": ((236, 240, 244), (112, 122, 134)),
    "lamp_green": ((46, 192, 70), (18, 110, 36)),
    "lamp_red": ((226, 44, 44), (130, 16, 16)),
    "lamp_blue": ((56, 116, 232), (22, 58, 140)),
    "lamp_yellow": ((248, 212, 44), (150, 118, 10)),
    "lamp_no-lamp": ((236, 240, 244), (112, 122, 134)),  # plus the red cross
}
CROSSED = {"lamp_no-lamp"}
ICO_SIZES = {"bulb": (32, 16), "app": (48, 32, 16)}


def cmake_list(name):
    """The sizes icons.cmake sets, so the builds and this draw the same files."""
    with open(os.path.join(HERE, "icons.cmake")) as f:
        found = re.search(r"^set\(" + name + r"((?: \d+)+)\)$", f.read(), re.MULTILINE)
    return tuple(int(size) for size in found.group(1).split())


PNG_SIZES = {"bulb": cmake_list("TAVIREL_PICTURE_SIZES"), "app": cmake_list("TAVIREL_APP_ICON_SIZES")}


def sd_circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def sd_box(x, y, x0, y0, x1, y1):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
    dx, dy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
    return outside + min(max(dx, dy), 0.0)


def sd_segment(x, y, ax, ay, bx, by, half_width):
    px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
    t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - vx * t, py - vy * t) - half_width


def shade(colour, factor):
    return tuple(max(0, min(255, round(c * factor))) for c in colour)


def bulb_sample(name, x, y):
    """Colour (r, g, b, a) of the bulb picture at unit coordinates x, y."""
    fill, outline = BULBS[name]
    stroke = 0.06
    if name in CROSSED:
        for ax, ay, bx, by in ((0.14, 0.12, 0.86, 0.88), (0.86, 0.12, 0.14, 0.88)):
            if sd_segment(x, y, ax, ay, bx, by, 0.055) < 0:
                return (214, 24, 24, 255)
    glass = min(sd_circle(x, y, 0.5, 0.38, 0.31), sd_box(x, y, 0.37, 0.52, 0.63, 0.72))
    base = sd_box(x, y, 0.36, 0.70, 0.64, 0.86)
    tip = sd_box(x, y, 0.44, 0.86, 0.56, 0.93)
    if base < 0:
        band = int((y - 0.70) / 0.04) % 2
        return (*shade((150, 154, 160), 0.8 if band else 1.0), 255)
    if tip < 0:
        return (70, 74, 80, 255)
    if glass < -stroke:
        # A soft highlight towards the upper left makes the glass read as round.
        d = math.hypot(x - 0.40, y - 0.28)
        return (*shade(fill, 1.0 + max(0.0, 0.25 - d) * 1.4), 255)
    if glass < 0:
        return (*outline, 255)
    return (0, 0, 0, 0)


def app_sample(x, y):
    """A signal tower: red, yellow and green lights on a dark post."""
    post = sd_box(x, y, 0.28, 0.06, 0.72, 0.80)
    foot = sd_box(x, y, 0.18, 0.80, 0.82, 0.94)
    for cy, colour in ((0.22, (226, 44, 44)), (0.43, (248, 212, 44)), (0.64, (46, 192, 70))):
        if sd_circle(x, y, 0.5, cy, 0.095) < 0:
            return (*colour, 255)
    if post < 0 or foot < 0:
        return (52, 58, 68, 255)
    if min(post, foot) < 0.035:
        return (24, 26, 30, 255)
    return (0, 0, 0, 0)


def render(sample, size):
    """RGBA rows, supersampled for smooth edges."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3]:
                row.append(tuple(round(c / acc[3]) for c in acc[:3]) + (round(alpha),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png_bytes(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico_image(rows):
    """One icon image as a 32-bit DIB with its AND mask, bottom row first."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for i, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bytes(bits)
    return header + pixels + mask


def ico_bytes(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for rows in images:
        blob = ico_image(rows)
        size = len(rows)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b"".join(blobs)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    os.makedirs(os.path.join(HERE, "png"), exist_ok=True)
    pictures = {name: ("bulb", lambda x, y, n=name: bulb_sample(n, x, y)) for name in BULBS}
    pictures["tavirel"] = ("app", app_sample)
    for name, (kind, sample) in pictures.items():
        rendered = {s: render(sample, s) for s in sorted(set(ICO_SIZES[kind] + PNG_SIZES[kind]))}
        write(os.path.join(HERE, name + ".ico"), ico_bytes([rendered[s] for s in ICO_SIZES[kind]]))
        for s in PNG_SIZES[kind]:
            write(os.path.join(HERE, "png", f"{name}-{s}.png"), png_bytes(rendered[s]))


if __name__ == "__main__":
    main()
