// Conversions between the library's Image and the codec's plane and palette,
// with the checks that stand in for the BMP reader's.
#pragma once

#include "common/palette_table.h"
#include "decompress/decoder.h"
#include "model/neighbourhood.h"
#include "tesmar/tesmar.h"

namespace tesmar {

// Fails (code 9) for an image no BMP file could have given: "too large BMP
// file.\n" (a side above 4095, checked first), "no support BMP format.\n" (a
// side below 1, colours not 16 or 256), "invalid BMP file.\n" (palette not
// 3 x colours bytes, pixels not width x height, alpha neither empty nor
// colours bytes, a pixel not below colours).
void checkImage(const Image& image);

// image must have passed checkImage.
PixelPlane planeOf(const Image& image);
PaletteTable paletteOf(const Image& image);

// plane: palette indices below colours.
Image imageOf(PixelPlane&& plane, const PaletteTable& palette, int colours);
// A decoded stream as an image: its palette indices, palette and alpha.
Image imageOf(DecodedStream&& stream);

}  // namespace tesmar
