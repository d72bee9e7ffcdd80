// Reads the body of a format 1.0 or 1.1 stream after the header: palette,
// weights, colour order and pixels, through the general decoder or the
// dedicated sixteen-colour one.
#pragma once

#include <cstddef>

#include "coding/arithmetic_coder.h"
#include "coding/bit_reader.h"
#include "common/console.h"
#include "format1/context_store.h"
#include "format1/sixteen_colour_store.h"
#include "layout/decoded_stream.h"

namespace tesmar {

// Store limits of decoding; lowered only by tests.
struct DecoderLimits {
    size_t sixteenColourNodes = sixteenColourNodeLimit;
    size_t contextNodes = contextStoreNodeLimit;  // the general path's, as the compressor's
};

// Fills stream's palette, colour order, plane (in coded numbers) and pixel
// path; its header is read. dedicatedPathAllowed: sixteen-colour streams may
// take the dedicated decoder (not with -n). Fails with the sections' and the
// stores' failures.
void decodeFormat1Body(BitReader& bits, ArithmeticDecoder& decoder, DecodedStream& stream, bool dedicatedPathAllowed,
                       const DecoderLimits& limits, Console& console);

}  // namespace tesmar
