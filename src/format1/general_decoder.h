// Decodes the pixel section through the general context model (any colour
// count, both format versions): the same statistics as the compressor, the
// most frequent colour tried first, then a binary search over the bounds.
#pragma once

#include "coding/arithmetic_coder.h"
#include "common/console.h"
#include "format1/context_store.h"
#include "format1/format1_sections.h"
#include "format1/neighbourhood.h"

namespace tesmar {

// Fills plane (already sized) and prints RowProgress from row firstReportedRow
// on (a restart after the sixteen-colour decoder has reported earlier rows).
void decodePixelsGeneral(ArithmeticDecoder& decoder, PixelPlane& plane, const LambdaTable& weights,
                         FormatVersion version, int colours, Console& console, size_t nodeLimit = contextStoreNodeLimit,
                         int firstReportedRow = 0);

}  // namespace tesmar
