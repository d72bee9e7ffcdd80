// Finds the tile size of a tile sheet for format 2.0's tile-position context:
// the horizontal and vertical periods whose cell position best predicts the
// colour. Encoder only; the periods are sent in the stream.
#pragma once

#include <cstdint>
#include <vector>

#include "model2/format2_image.h"
#include "model2/pixel_model.h"

namespace tesmar {

// Integer arithmetic only, so every build picks the same periods.
model2::TilePeriods detectTilePeriods(const Format2Image& image);

}  // namespace tesmar
