// Reads the body of a 2.x stream: everything after the version marker
// (docs/format-2.0.md, docs/format-2.1.md).
#pragma once

#include <functional>

#include "coding/arithmetic_coder.h"
#include "coding/byte_feed.h"
#include "layout/decoded_stream.h"

namespace tesmar {

// The colour count of a 2.x stream (the first symbol of its body), read ahead
// by a decoder of its own so that the announcement can name it before the
// body is decoded; fails as the decoder would on those symbols.
int colourCountAhead(ByteFeed& stream);

// Fills stream's colour count, palette, alpha and plane from the body; its
// header's width, height (1..maxImageSide each) and version (2.x) are read. afterRow(y) is
// called when row y is decoded. Data ending early fails in the bit reader with Problem::qvzDataEnds, a body
// whose check value differs from the image decoded with Problem::damagedQvz, tables that cannot be allocated
// with std::bad_alloc (the decoding's Problem::decoderOutOfMemory).
void decodeFormat2Body(ArithmeticDecoder& decoder, DecodedStream& stream,
                       const std::function<void(int)>& afterRow = {});

}  // namespace tesmar
