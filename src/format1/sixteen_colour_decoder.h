// The dedicated sixteen-colour decoders (one per format version): the same
// pixels as the general path, interval for interval, from the sixteen-colour
// store and incremental bounds; only faster.
#pragma once

#include "coding/arithmetic_coder.h"
#include "common/console.h"
#include "format1/format1_decoder.h"
#include "format1/format1_sections.h"
#include "format1/neighbourhood.h"
#include "format1/sixteen_colour_store.h"

namespace tesmar {

// Decodes the pixel section of a sixteen-colour stream into plane (sized, all
// zero), printing RowProgress. decoder reads through bits, both positioned at
// the first pixel. When the store runs out of nodes (limits.sixteenColourNodes),
// the pixels are decoded again from the start through the general path, whose
// store and limit (limits.contextNodes) are the compressor's own, so a file
// the compressor verified always expands. The progress of rows already
// reported is not repeated. Returns the path that finished.
PixelPath decodeSixteenColourPixels(BitReader& bits, ArithmeticDecoder& decoder, PixelPlane& plane,
                                    const LambdaTable& weights, FormatVersion version, Console& console,
                                    const DecoderLimits& limits = {});

}  // namespace tesmar
