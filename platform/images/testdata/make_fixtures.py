#!/usr/bin/env python3
"""Writes the small picture fixtures of the image tests (PNG, BMP, GIF).

The 4 x 3 picture: row 0 red, green, blue, white; row 1 black, yellow, cyan,
magenta; row 2 grey, (10, 20, 30), (200, 100, 50), navy. In the GIF the last
pixel is transparent. The JPEG (16 x 16, four solid quadrants) is written with
libjpeg, see quadrants.jpg.
"""
import struct
import zlib

PIXELS = [
    [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)],
    [(0, 0, 0), (255, 255, 0), (0, 255, 255), (255, 0, 255)],
    [(128, 128, 128), (10, 20, 30), (200, 100, 50), (0, 0, 128)],
]
W, H = 4, 3


def png():
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in PIXELS)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp24():
    stride = (W * 3 + 3) // 4 * 4
    rows = b""
    for row in reversed(PIXELS):  # bottom-up
        r = b"".join(bytes((b, g, r_)) for (r_, g, b) in row)
        rows += r + b"\0" * (stride - len(r))
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(rows), 0, 0, 14 + 40)
    return head + info + rows


def bmp8_topdown():
    palette = []
    for row in PIXELS:
        for p in row:
            if p not in palette:
                palette.append(p)
    stride = (W + 3) // 4 * 4
    rows = b""
    for row in PIXELS:  # top-down: negative height
        r = bytes(palette.index(p) for p in row)
        rows += r + b"\0" * (stride - len(r))
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    info = struct.pack("<IiiHHIIiiII", 40, W, -H, 1, 8, 0, len(rows), 0, 0, len(palette), 0)
    off = 14 + 40 + len(pal)
    head = struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off)
    return head + info + pal + rows


def gif():
    palette = []
    for row in PIXELS:
        for p in row:
            if p not in palette:
                palette.append(p)
    while len(palette) < 16:
        palette.append((0, 0, 0))
    transparent = palette.index(PIXELS[2][3])
    min_code = 4
    clear, end = 1 << min_code, (1 << min_code) + 1
    # A clear code before every pixel keeps the code size at 5 bits.
    codes = []
    for row in PIXELS:
        for p in row:
            codes += [clear, palette.index(p)]
    codes.append(end)
    bits, nbits, data = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += 5
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    out = b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF3, 0, 0)
    out += b"".join(bytes(p) for p in palette)
    out += b"\x21\xF9\x04" + struct.pack("<BHB", 1, 0, transparent) + b"\0"
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0) + bytes([min_code])
    for i in range(0, len(data), 255):
        block = data[i:i + 255]
        out += bytes([len(block)]) + bytes(block)
    return out + b"\0\x3B"


for name, make in [("colors.png", png), ("colors24.bmp", bmp24), ("colors8.bmp", bmp8_topdown),
                   ("colors.gif", gif)]:
    with open(name, "wb") as f:
        f.write(make())
