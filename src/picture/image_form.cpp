// The library's image form: its check and conversions.
#include "picture/image_form.h"

#include <algorithm>
#include <string>

#include "common/failure.h"
#include "common/messages.h"

namespace tesmar {

// The sides are checked before the sizes, so the later tests can count on a non-empty image of
// bounded area.
void checkImage(const Image& image) {
    if (image.width > maxImageSide || image.height > maxImageSide) fail(Problem::tooLargeBmp);
    if (image.width < 1 || image.height < 1 || (image.colours != 16 && image.colours != 256)) {
        fail(Problem::unsupportedBmp);
    }
    // Both sides are at most maxImageSide here, so the product cannot overflow.
    const size_t pixelCount = size_t(image.width) * size_t(image.height);
    if (image.palette.size() != size_t(3 * image.colours) || image.pixels.size() != pixelCount ||
        (!image.alpha.empty() && image.alpha.size() != size_t(image.colours))) {
        fail(Problem::invalidBmp);
    }
    // pixels has at least one element by now, so the iterator can be dereferenced.
    const uint8_t largest = *std::max_element(image.pixels.begin(), image.pixels.end());
    if (largest >= image.colours) fail(Problem::invalidBmp);
}

PixelPlane planeOf(const Image& image) {
    PixelPlane plane;
    plane.width = image.width;
    plane.height = image.height;
    plane.pixels = image.pixels;
    return plane;
}

// Afterwards image no longer has the pixels its width and height promise, so it would not pass
// checkImage.
PixelPlane takePlane(Image& image) {
    PixelPlane plane;
    plane.width = image.width;
    plane.height = image.height;
    plane.pixels = std::move(image.pixels);
    return plane;
}

// The copy has no bound of its own and relies on the size checkImage enforced; with 16 colours the
// entries from 16 on stay 0.
PaletteTable paletteOf(const Image& image) {
    PaletteTable palette{};
    std::copy(image.palette.begin(), image.palette.end(), palette.begin());
    return palette;
}

// Only the first colours entries are kept, 48 bytes for 16; alpha is not set.
Image imageOf(PixelPlane&& plane, const PaletteTable& palette, int colours) {
    Image image;
    image.width = plane.width;
    image.height = plane.height;
    image.colours = colours;
    image.palette.assign(palette.begin(), palette.begin() + 3 * colours);
    image.pixels = std::move(plane.pixels);
    return image;
}

}  // namespace tesmar
