// Palette images from defined colours: padding and the alpha table's rule.
#include "picture/palette_image.h"

#include <algorithm>

namespace tesmar {

Image paletteImage(int width, int height, std::span<const Rgba> entries, std::vector<uint8_t>&& pixels) {
    Image image;
    image.width = width;
    image.height = height;
    // 16 entries still give 16 colours, 17 give 256; more than 256 would be written past the end
    // of the palette.
    image.colours = entries.size() <= 16 ? 16 : 256;
    image.palette.assign(size_t(3 * image.colours), 0);
    for (size_t k = 0; k < entries.size(); ++k) {
        image.palette[3 * k] = entries[k].blue;
        image.palette[3 * k + 1] = entries[k].green;
        image.palette[3 * k + 2] = entries[k].red;
    }
    if (std::any_of(entries.begin(), entries.end(), [](const Rgba& entry) { return entry.alpha != 255; })) {
        // The table covers the padding too: 3 entries, one of them transparent, give 16 alphas,
        // the last 13 of them 255.
        image.alpha.assign(size_t(image.colours), 255);
        for (size_t k = 0; k < entries.size(); ++k) image.alpha[k] = entries[k].alpha;
    }
    image.pixels = std::move(pixels);
    return image;
}

}  // namespace tesmar
