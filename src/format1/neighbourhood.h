// The eight-pixel neighbourhood every pass predicts from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/pixel_plane.h"

namespace tesmar {

// Bytes 0..7: the context pixels (x, y-2), (x-1, y-1), (x, y-1), (x+1, y-1),
// (x-4, y), (x-3, y), (x-2, y), (x-1, y); byte 8: the pixel itself.
using Neighbourhood = std::array<uint8_t, 9>;

// For width 1, position 3 ((x+1, y-1)) would address the pixel itself, which a
// decoder has not decoded yet; it reads the pixel straight above instead.
// Inline: every pass gathers one a pixel.
inline Neighbourhood gatherNeighbourhood(const PixelPlane& plane, int x, int y) {
    const int w = plane.width;
    const long i = long(y) * w + x;
    const uint8_t* p = plane.pixels.data();
    auto read = [&](long index) { return p[index < 0 ? 0 : index]; };
    const long upRight = w == 1 ? i - 1 : i - w + 1;
    return Neighbourhood{read(i - 2L * w), read(i - w - 1), read(i - w), read(upRight), read(i - 4),
                         read(i - 3),      read(i - 2),     read(i - 1), read(i)};
}

}  // namespace tesmar
