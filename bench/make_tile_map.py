#!/usr/bin/env python3
"""Builds a large real-tile map for the speed benchmarks (standard library only).

  make_tile_map.py TILES.bmp TILE_W TILE_H WIDTH HEIGHT SEED OUT.bmp

Cuts the 8-bit tile sheet TILES.bmp into TILE_W x TILE_H tiles and lays them
out as a game map of WIDTH x HEIGHT pixels: rooms of 8..24 tiles, each with
its own floor and wall tile, a door or two, and a few objects on the floor,
and creatures and items drawn over it at any pixel position, so rows repeat
as a real map's do without repeating the whole picture. The
pixels are the sheet's own (same palette, same indices); the layout comes
from SEED alone, so the same arguments always give the same file.
The benchmark map: tests/data/corpus/images/angband_tiles.bmp (8 x 16 tiles,
GPL-2; bench/speed_versus.sh makes it),
  make_tile_map.py angband_tiles.bmp 8 16 4095 4095 1 map_4095.bmp
"""
import struct
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from bmp_tool import read_bmp  # noqa: E402


class Lcg:
    """A 64-bit linear congruential generator: the map must not depend on Python's random."""

    def __init__(self, seed):
        self.state = seed * 2862933555777941757 + 3037000493

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.state >> 33) % n


def tiles_of(width, height, rows, tw, th):
    """The sheet's tiles that are not a single colour, as lists of rows."""
    found = []
    for ty in range(height // th):
        for tx in range(width // tw):
            tile = [rows[ty * th + y][tx * tw:(tx + 1) * tw] for y in range(th)]
            if len(set(b"".join(tile))) > 1:
                found.append(tile)
    return found


def layout(columns, lines, tiles, rng):
    """Tile number of each map cell."""
    grid = [[0] * columns for _ in range(lines)]
    y = 0
    while y < lines:
        height = 8 + rng.below(17)
        x = 0
        while x < columns:
            width = 8 + rng.below(17)
            floor, wall = rng.below(len(tiles)), rng.below(len(tiles))
            things = [rng.below(len(tiles)) for _ in range(16)]
            for cy in range(y, min(y + height, lines)):
                for cx in range(x, min(x + width, columns)):
                    edge = cy in (y, y + height - 1) or cx in (x, x + width - 1)
                    tile = wall if edge else floor
                    if not edge and rng.below(3) == 0:
                        tile = things[rng.below(16)]
                    grid[cy][cx] = tile
            # Doors: the floor carried into the wall.
            grid[min(y + height // 2, lines - 1)][x] = floor
            grid[y][min(x + width // 2, columns - 1)] = floor
            x += width
        y += height
    return grid


def ground_of(rows):
    """The sheet's most frequent index: the ground its sprites stand on."""
    counts = [0] * 256
    for row in rows:
        for b in row:
            counts[b] += 1
    return counts.index(max(counts))


def place_sprites(rows, width, height, tiles, tw, th, ground, rng):
    """Tiles drawn over the map at any pixel position, their ground left out:
    the creatures and items of a game screen, which do not keep to the grid."""
    for _ in range(width * height // (tw * th) // 2):
        tile = tiles[rng.below(len(tiles))]
        x0, y0 = rng.below(width - tw), rng.below(height - th)
        for y in range(th):
            row = rows[y0 + y]
            for x, b in enumerate(tile[y]):
                if b != ground:
                    row[x0 + x] = b


def write_bmp(path, width, height, palette, rows):
    stride = (width + 3) & ~3
    entries = 256
    table = b"".join(bytes((b, g, r, 0)) for (b, g, r) in (palette + [(0, 0, 0)] * entries)[:entries])
    offset = 14 + 40 + len(table)
    size = offset + stride * height
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", size, 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, stride * height, 2835, 2835, entries, 0))
        f.write(table)
        pad = b"\0" * (stride - width)
        for row in reversed(rows):
            f.write(row + pad)


def main(argv):
    if len(argv) != 8:
        print(__doc__, file=sys.stderr)
        return 2
    sheet, tw, th, width, height, seed, out = argv[1], int(argv[2]), int(argv[3]), int(argv[4]), int(argv[5]), \
        int(argv[6]), argv[7]
    sw, sh, bits, palette, rows = read_bmp(sheet)
    if bits != 8:
        raise SystemExit("the tile sheet must have 8 bits per pixel")
    tiles = tiles_of(sw, sh, rows, tw, th)
    columns, lines = (width + tw - 1) // tw, (height + th - 1) // th
    rng = Lcg(seed)
    grid = layout(columns, lines, tiles, rng)
    out_rows = []
    for ty in range(lines):
        for y in range(th):
            out_rows.append(bytearray(b"".join(tiles[t][y] for t in grid[ty])[:width]))
    out_rows = out_rows[:height]
    place_sprites(out_rows, width, height, tiles, tw, th, ground_of(rows), rng)
    write_bmp(out, width, height, palette, [bytes(row) for row in out_rows])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
