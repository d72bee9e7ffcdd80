// The compressor's coding pass: every pixel, in scan order, as the interval
// of 2^24 that the mixed prediction gives its colour, with statistics rebuilt
// from empty exactly as the decoder rebuilds them.
#pragma once

#include "coding/arithmetic_coder.h"
#include "common/console.h"
#include "format1/context_store.h"
#include "format1/format1_sections.h"
#include "format1/neighbourhood.h"

namespace tesmar {

// weights: the dequantised table the stream carries. Prints the stage header
// and RowProgress; finishes the coder (the last bytes are written to its sink).
void encodePixels(ArithmeticEncoder& encoder, const PixelPlane& plane, const LambdaTable& weights,
                  FormatVersion version, int colours, Console& console, size_t nodeLimit = contextStoreNodeLimit);

}  // namespace tesmar
