// Reads uncompressed Windows BMP files of 4 or 8 bits per pixel, at most
// maxImageSide x maxImageSide. The pixel rows are taken to be the last rowStride * height
// bytes of the file and the colour table everything between the information
// header and the rows, whatever the header's offsets say.
#pragma once

#include <array>
#include <cstdint>

#include "common/palette_table.h"
#include "common/pixel_plane.h"
#include "picture/byte_source.h"

namespace tesmar {

struct BmpInfo {
    int64_t fileSize = 0;
    uint32_t infoHeaderSize = 0;
    int width = 0;    // 1..maxImageSide
    int height = 0;   // 1..maxImageSide, rows stored bottom-up
    int colours = 0;  // 16 or 256
};

// Bytes of one BMP pixel row: (width + 1) / 2 or width, rounded up to 4.
int64_t rowStride(int width, int colours);

// Checks the header (first 38 bytes); the file size is the source's size, not
// the header's field. Prints nothing (the job announces itself). Fails with Problem::invalidBmp (short, not
// "BM"), Problem::unsupportedBmp (compressed, bit count not 4 or 8, width or height below 1) or
// Problem::tooLargeBmp (above maxImageSide; checked before the lower bound).
BmpInfo readBmpHeader(const ByteSource& file);

// The colour table; more than 256 entries: the extra ones are skipped.
// Fails with Problem::invalidBmp at the end of the file.
PaletteTable readBmpPalette(const ByteSource& file, const BmpInfo& info);

// The pixel rows, top row first in the plane. Fails with Problem::invalidBmp when a row cannot be read whole,
// Problem::outOfMemory when the plane cannot be allocated.
PixelPlane readBmpPixels(const ByteSource& file, const BmpInfo& info);

}  // namespace tesmar
