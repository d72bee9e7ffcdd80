// Decodes a whole QVZ stream (in memory, or arriving through a feed) into the
// one result (layout/decoded_stream.h). What is made of it (a BMP or PNG
// file, the library's image, the verification's comparison) is the caller's
// business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "coding/byte_feed.h"
#include "common/console.h"
#include "format1/format1_decoder.h"
#include "layout/decoded_stream.h"
#include "tesmar/tesmar.h"

namespace tesmar {

// More bytes than any stream can use: an interval of 2^24 costs at most about
// 24.03 bits (the coder's range stays above 2^30), so the largest image and
// the sections before it fit in 51 MB.
inline constexpr size_t longestStream = size_t(64) << 20;

struct DecodeOptions {
    bool dedicatedPathAllowed = true;  // 1.x sixteen-colour streams may take the dedicated decoder (not with -n)
    bool announce = true;              // print "%d x %d   %d color (x.x-format)\n" after the header
    DecoderLimits limits{};
};

// Reads the stream, printing RowProgress. Fails with Problem::noQvzMagic,
// Problem::unsupportedQvz, Problem::damagedQvz (also when the decoding used
// less than half of data: no stream is written so), the bit reader's end of
// data, the stores' failures, and Problem::decoderOutOfMemory for any
// allocation.
DecodedStream decodeStream(std::span<const uint8_t> data, const DecodeOptions& options, Console& console);
// The same from a feed, which may be a stream still being written (and ends
// where it ends: there is nothing after it to judge).
DecodedStream decodeStream(ByteFeed& data, const DecodeOptions& options, Console& console);

// The kind of file a 2.1 picture stream came from, read ahead from its first
// symbols; bmp for every other stream, and for one whose start is damaged.
FileKind recordedKind(std::span<const uint8_t> data);

// The one map from coded numbers to palette indices: takes the plane out of
// stream (the rest stays) and returns it in palette indices.
PixelPlane takePaletteIndexPlane(DecodedStream& stream);

// A decoded stream as the library's image: its palette indices, palette and alpha.
Image imageOf(DecodedStream&& stream);

// A decoded stream as the library's picture: a 2.1 picture whole, any other
// stream's one image as a picture of kind bmp.
Picture pictureOf(DecodedStream&& stream);

}  // namespace tesmar
