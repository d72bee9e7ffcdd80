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
Neighbourhood gatherNeighbourhood(const PixelPlane& plane, int x, int y);

}  // namespace tesmar
