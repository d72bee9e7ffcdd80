// Decodes a whole QVZ file held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/console.h"
#include "common/palette_table.h"
#include "format/stream_layout.h"
#include "model/context_store.h"
#include "model/pixel_plane.h"
#include "model/sixteen_colour_store.h"

namespace tesmar {

enum class DecoderMode {
    normal,        // BMP output; sixteen-colour files take the dedicated decoder
    generalOnly,   // BMP output through the general path (-n)
    verification,  // palette bytes then plane bytes in coded numbers; prints only progress
};

// Which decoder produced the pixels.
enum class PixelPath {
    general,
    sixteenColour,              // the dedicated decoder of the stream's version
    generalAfterSixteenColour,  // the dedicated decoder's store ran out of nodes
};

// Store limits of decoding; lowered only by tests.
struct DecoderLimits {
    size_t sixteenColourNodes = sixteenColourNodeLimit;
    size_t contextNodes = contextStoreNodeLimit;  // the general path's, as the compressor's
};

// Everything a stream holds. plane is in coded numbers: for a format 1.1
// sixteen-colour stream, palette index = order[coded number].
struct DecodedStream {
    StreamHeader header;
    PaletteTable palette{};
    ColourOrder order{};
    bool renumbered = false;  // format 1.1 with 16 colours
    PixelPlane plane;
    PixelPath pixelPath = PixelPath::general;
};

// Reads the stream. Prints "%d x %d   %d color (1.x-format)\n" unless in
// verification mode, and RowProgress. Fails with "invalid QVZ file.\n" (code
// 2: no magic; 3: data ends early; 9: damaged header or weights), "no support
// QVZ format.\n" (9), or the store's and allocation failures.
DecodedStream decodeStream(const uint8_t* data, size_t size, DecoderMode mode, Console& console,
                           const DecoderLimits& limits = {});

struct DecodedImage {
    std::vector<uint8_t> bytes;
    size_t headerSize = 0;  // BMP header and colour table, or 3 x colours palette bytes
    size_t pixelSize = 0;   // BMP pixel rows, or width x height plane bytes
};

// decodeStream, then the BMP file (normal modes) or the verification buffer.
DecodedImage decode(const uint8_t* data, size_t size, DecoderMode mode, Console& console);

}  // namespace tesmar
