#!/usr/bin/env python3
"""Palette BMP helper for bench/compare.sh (standard library only).

  bmp_tool.py png IN.bmp OUT.png   lossless palette PNG: same indices, same
                                   palette order, bit depth 4 or 8
  bmp_tool.py same A.bmp B.bmp     exit 0 when both hold the same palette and
                                   pixel indices, else print why and exit 1
"""
import struct
import sys
import zlib


def read_bmp(path):
    """Returns (width, height, bits, palette as (b, g, r) tuples, rows top first)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise SystemExit(f"{path}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    header_size = struct.unpack_from("<I", data, 14)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    compression = struct.unpack_from("<I", data, 30)[0]
    used = struct.unpack_from("<I", data, 46)[0] if header_size >= 40 else 0
    if bits not in (4, 8) or compression != 0:
        raise SystemExit(f"{path}: only uncompressed 4 or 8 bit BMP files")
    entries = used or (1 << bits)
    table = 14 + header_size
    palette = [tuple(data[table + 4 * i: table + 4 * i + 3]) for i in range(entries)]
    top_down = height < 0
    height = abs(height)
    stride = ((width * bits + 31) // 32) * 4
    rows = []
    for y in range(height):
        start = offset + stride * y
        raw = data[start:start + stride]
        if bits == 8:
            row = bytes(raw[:width])
        else:
            row = bytes((raw[x // 2] >> (0 if x & 1 else 4)) & 15 for x in range(width))
        rows.append(row)
    if not top_down:
        rows.reverse()
    return width, height, bits, palette, rows


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def write_png(path, width, height, bits, palette, rows):
    lines = bytearray()
    for row in rows:
        lines.append(0)
        if bits == 8:
            lines += row
        else:
            padded = row + b"\0" * (width & 1)
            lines += bytes(padded[x] << 4 | padded[x + 1] for x in range(0, len(padded), 2))
    plte = b"".join(bytes((r, g, b)) for (b, g, r) in palette)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bits, 3, 0, 0, 0)))
        f.write(chunk(b"PLTE", plte))
        f.write(chunk(b"IDAT", zlib.compress(bytes(lines), 9)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    if len(argv) == 4 and argv[1] == "png":
        width, height, bits, palette, rows = read_bmp(argv[2])
        write_png(argv[3], width, height, bits, palette, rows)
        return 0
    if len(argv) == 4 and argv[1] == "same":
        a, b = read_bmp(argv[2]), read_bmp(argv[3])
        if a[:2] != b[:2]:
            print(f"size differs: {a[:2]} {b[:2]}")
            return 1
        colours = 1 << a[2]
        pad = [(0, 0, 0)] * colours
        if (a[3] + pad)[:colours] != (b[3] + pad)[:colours]:
            print("palette differs")
            return 1
        if a[4] != b[4]:
            print("pixels differ")
            return 1
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
