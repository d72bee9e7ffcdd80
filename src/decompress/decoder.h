// Decodes a whole QVZ stream (in memory, or arriving through a feed) into one result: header,
// palette, colour order and pixel plane. What is made of it (a BMP file, the
// library's image, the verification's comparison) is the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "coding/byte_feed.h"
#include "common/console.h"
#include "common/palette_table.h"
#include "common/pixel_plane.h"
#include "format/stream_layout.h"
#include "model/context_store.h"
#include "model/sixteen_colour_store.h"

namespace tesmar {

// Which decoder produced the pixels.
enum class PixelPath {
    general,                    // 1.x's general decoder, or 2.0's only one
    sixteenColour,              // the dedicated decoder of the stream's version
    generalAfterSixteenColour,  // the dedicated decoder's store ran out of nodes
};

// Store limits of decoding; lowered only by tests.
struct DecoderLimits {
    size_t sixteenColourNodes = sixteenColourNodeLimit;
    size_t contextNodes = contextStoreNodeLimit;  // the general path's, as the compressor's
};

struct DecodeOptions {
    bool dedicatedPathAllowed = true;  // 1.x sixteen-colour streams may take the dedicated decoder (not with -n)
    bool announce = true;              // print "%d x %d   %d color (x.x-format)\n" after the header
    DecoderLimits limits{};
};

// Everything a stream holds. plane is in coded numbers; takePaletteIndexPlane
// turns it into palette indices.
struct DecodedStream {
    StreamHeader header;
    PaletteTable palette{};
    std::vector<uint8_t> alpha;  // 2.0: empty (opaque) or header.colours bytes; 1.x: empty
    ColourOrder order{};  // meaningful where hasColourOrder(header.version, header.colours)
    PixelPlane plane;
    PixelPath pixelPath = PixelPath::general;
};

// Reads the stream, printing RowProgress. Fails with "invalid QVZ file.\n"
// (code 2: no magic; 3: data ends early; 9: damaged header or weights), "no
// support QVZ format.\n" (9), the store's failures, and "out of memory.\n"
// (4) for any allocation.
DecodedStream decodeStream(std::span<const uint8_t> data, const DecodeOptions& options, Console& console);
// The same from a feed, which may be a stream still being written.
DecodedStream decodeStream(ByteFeed& data, const DecodeOptions& options, Console& console);

// The one map from coded numbers to palette indices: takes the plane out of
// stream (the rest stays) and returns it in palette indices.
PixelPlane takePaletteIndexPlane(DecodedStream& stream);

}  // namespace tesmar
