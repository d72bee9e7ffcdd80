// The compressor's first pass: runs the context model over the image as the
// coding pass will, and records per pixel how well each statistics row
// predicted it. For sixteen-colour format 1.1 it also chooses the colour
// renumbering from how often, and how far off, each colour was mispredicted.
#pragma once

#include <array>
#include <cstdint>

#include "common/console.h"
#include "format1/context_store.h"
#include "format1/format1_sections.h"
#include "format1/neighbourhood.h"
#include "layout/pixel_records.h"

namespace tesmar {

// New colour number of each palette index (a permutation of 0..15).
using Renumbering = std::array<uint8_t, 16>;

struct ModelPassResult {
    DepthGroups records;
    Renumbering renumbering{};  // meaningful for format 1.1 with 16 colours
    size_t storeNodes = 0;      // the context store's at the end: the coding pass's and the decoder's grow as large
};

// Prints the stage header and RowProgress; records go through sink. threads
// >= 1 count the context lengths side by side (format1/context_lanes.h); the
// result is the same for every count.
ModelPassResult buildPixelRecords(const PixelPlane& plane, int colours, FormatVersion version, RecordSink& sink,
                                  Console& console, size_t nodeLimit = contextStoreNodeLimit, int threads = 1);

// missCount[c]: pixels of colour c predicted as another colour; missCost[c]:
// the sum of the position costs of those predictions.
Renumbering chooseColourRenumbering(const std::array<int32_t, 16>& missCount, const std::array<int32_t, 16>& missCost);

// plane with every palette index replaced by its new number.
PixelPlane renumberedPlane(const PixelPlane& plane, const Renumbering& renumbering);

// The inverse of a renumbering: coded number -> palette index.
ColourOrder colourOrderOf(const Renumbering& renumbering);

}  // namespace tesmar
