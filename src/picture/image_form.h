// The library's Image against the codec's plane and palette: the one check of
// an image given from outside (it stands in for the BMP reader's) and the
// conversions.
#pragma once

#include "common/palette_table.h"
#include "common/pixel_plane.h"
#include "tesmar/tesmar.h"

namespace tesmar {

// Fails for an image no BMP file could have given: Problem::tooLargeBmp (a side above maxImageSide, checked
// first), Problem::unsupportedBmp (a side below 1, colours not 16 or 256), Problem::invalidBmp (palette not
// 3 x colours bytes, pixels not width x height, alpha neither empty nor colours bytes, a pixel not below
// colours).
void checkImage(const Image& image);

// image must have passed checkImage.
PixelPlane planeOf(const Image& image);
// The same without a copy: the plane takes image's pixels (the rest stays).
PixelPlane takePlane(Image& image);
PaletteTable paletteOf(const Image& image);

// plane: palette indices below colours.
Image imageOf(PixelPlane&& plane, const PaletteTable& palette, int colours);

}  // namespace tesmar
