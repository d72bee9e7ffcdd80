// Palette images from the colours a PNG or GIF file defines: the defined
// entries padded to the 16 or 256 colours of an Image, in its blue, green,
// red order, with the alpha table left empty when every entry is opaque.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tesmar/tesmar.h"

namespace tesmar {

struct Rgba {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;  // 0 transparent

    bool operator==(const Rgba&) const = default;
};

// entries: 1..256 defined colours; pixels: width x height indices below
// entries.size(). Sixteen colours when at most 16 entries are defined, else
// 256; the entries past the defined ones are opaque black.
Image paletteImage(int width, int height, std::span<const Rgba> entries, std::vector<uint8_t>&& pixels);

}  // namespace tesmar
