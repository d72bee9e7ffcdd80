// The 2.x encoder's choices about an image, sent in the stream: the tile
// size of a tile sheet, whether the colour tree follows the colours'
// frequencies, and (2.1) whether it keeps the palette's index order.
// Integer arithmetic only, so every build chooses alike.
#pragma once

#include <cstdint>
#include <vector>

#include "common/pixel_plane.h"
#include "format2/pixel_model.h"
#include "layout/format_version.h"

namespace tesmar {

// The horizontal and vertical periods whose cell position best predicts the
// colour (1: none).
format2::TilePeriods detectTilePeriods(const PixelPlane& image);

// The periods of a plane of frames in bands of bandHeight rows: the band's
// width and height, so that the tile contexts see the place in the frame and
// the frames before at that place; a side above 256 (no period can be sent)
// takes the detected period instead.
format2::TilePeriods bandTilePeriods(const PixelPlane& image, int bandHeight);

// Whether the tree should be weighted by colour frequency: when the colour
// histogram's entropy is at least 3 bits below log2 of the colours used
// (decisions saved, and few colours dominate), and for 2.1 when the image
// has at least 128 pixels a used colour: the classes cost about 3 bits a
// colour, which 2.1's model, learning the frequencies from its contexts,
// earns back only over many pixels. seen: pixels per entry.
bool frequencyTreePays(const std::vector<uint64_t>& seen, FormatVersion version);

// Whether the 2.1 model codes the image in fewer bits with the tree in index
// order than with the colour tree (at least two colours used): both are run
// on the first rows (an eighth of them, at least 4096 pixels when the image
// has them), their costs summed in 1/256 bits, the colour tree kept on a tie.
// palette: 3 bytes per entry; weight: as buildColourTree takes it; with
// threads >= 2 the two runs go side by side (the same answer).
bool indexTreePays(const PixelPlane& image, const uint8_t* paletteBgr, const std::vector<uint64_t>& weight,
                   format2::TilePeriods periods, int threads);

}  // namespace tesmar
