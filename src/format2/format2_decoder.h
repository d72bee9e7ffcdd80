// Reads the body of a 2.x stream: everything after the version marker
// (docs/format-2.0.md, docs/format-2.1.md).
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "coding/arithmetic_coder.h"
#include "coding/byte_feed.h"
#include "format2/palette_model.h"
#include "format2/pixel_model.h"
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
// Called when row y of a plane is decoded, with the plane's pixels so far
// (rows 0..y hold their values).
using RowDecoded = std::function<void(int y, const std::vector<uint8_t>& pixels)>;

// The body's halves (format2_encoder.h), read: the palette into
// paletteBytes (3 x colours) and alpha; the plane of width x height, which
// fails with Problem::damagedQvz when its check value differs.
void decodeFormat2Palette(ArithmeticDecoder& decoder, format2::PaletteModel& palette, std::span<uint8_t> paletteBytes,
                          std::vector<uint8_t>& alpha);
std::vector<uint8_t> decodeFormat2Plane(ArithmeticDecoder& decoder, format2::PaletteModel& palette,
                                        FormatVersion version, int width, int height,
                                        std::span<const uint8_t> paletteBytes, std::span<const uint8_t> alpha,
                                        const format2::FrameReference* reference, const RowDecoded& afterRow = {});

void decodeFormat2Body(ArithmeticDecoder& decoder, DecodedStream& stream,
                       const std::function<void(int)>& afterRow = {});

}  // namespace tesmar
