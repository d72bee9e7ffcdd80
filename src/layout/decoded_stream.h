// The one result of decoding a stream, whatever its version: each version's
// decoder fills it in place, and the library, the program's expansion and the
// verification read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/palette_table.h"
#include "common/pixel_plane.h"
#include "layout/stream_header.h"
#include "tesmar/tesmar.h"

namespace tesmar {

// Coded colour number -> palette index (1.1 sixteen-colour files).
using ColourOrder = std::array<uint8_t, 16>;

// Which decoder produced the pixels.
enum class PixelPath {
    general,                    // 1.x's general decoder, or 2.0's only one
    sixteenColour,              // the dedicated decoder of the stream's version
    generalAfterSixteenColour,  // the dedicated decoder's store ran out of nodes
};

// Everything a stream holds. plane is in coded numbers; takePaletteIndexPlane
// (stream/stream_decoder.h) turns it into palette indices.
struct DecodedStream {
    StreamHeader header;
    PaletteTable palette{};
    std::vector<uint8_t> alpha;  // 2.0: empty (opaque) or header.colours bytes; 1.x: empty
    ColourOrder order{};         // meaningful where hasColourOrder(header.version, header.colours)
    PixelPlane plane;
    PixelPath pixelPath = PixelPath::general;
    // 2.1 streams of a picture (frames, metadata, the source's kind): all of
    // it, the fields above holding the first frame's palette; absent for a
    // single image.
    std::optional<Picture> picture;
};

}  // namespace tesmar
