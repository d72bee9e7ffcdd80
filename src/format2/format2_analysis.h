// The format 2.0 encoder's choices about an image, sent in the stream: the
// tile size of a tile sheet, and whether the colour tree follows the colours'
// frequencies. Integer arithmetic only, so every build chooses alike.
#pragma once

#include <cstdint>
#include <vector>

#include "common/pixel_plane.h"
#include "format2/pixel_model.h"

namespace tesmar {

// The horizontal and vertical periods whose cell position best predicts the
// colour (1: none).
format2::TilePeriods detectTilePeriods(const PixelPlane& image);

// Whether the tree should be weighted by colour frequency: when the colour
// histogram's entropy is at least 3 bits below log2 of the colours used
// (decisions saved, and few colours dominate). seen: pixels per entry.
bool frequencyTreePays(const std::vector<uint64_t>& seen);

}  // namespace tesmar
