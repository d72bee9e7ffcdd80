// The library's Image against the codec's plane and palette: the one check of
// an image given from outside (it stands in for the BMP reader's) and the
// conversions.
#pragma once

#include "common/palette_table.h"
#include "common/pixel_plane.h"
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

}  // namespace tesmar
