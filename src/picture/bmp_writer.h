// Builds a complete BMP file in memory: 54-byte header (a fixed template with
// the image fields written over it), 16 or 256 colour entries, bottom-up rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/pixel_plane.h"
#include "picture/bmp_reader.h"

namespace tesmar {

struct BmpImage {
    std::vector<uint8_t> bytes;  // the whole file
    size_t headerSize = 0;       // 54 + 4 x colours
    size_t pixelSize = 0;        // rowStride x height
};

// Width and height come from the plane (1..maxImageSide) of palette indices below
// colours (16 or 256). Fails with Problem::decoderOutOfMemory.
BmpImage buildBmpImage(const PixelPlane& plane, int colours, const PaletteTable& palette);

}  // namespace tesmar
