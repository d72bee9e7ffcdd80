// The image as one palette index (or coded colour number) per byte, row 0 at
// the top: what the BMP reader gives, the codec codes and the decoder fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesmar {

inline constexpr int maxImageSide = 4095;

struct PixelPlane {
    int width = 0;                // 1..maxImageSide
    int height = 0;               // 1..maxImageSide
    std::vector<uint8_t> pixels;  // width * height bytes, row-major

    PixelPlane() = default;
    PixelPlane(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0) {}

    uint8_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void setPixel(int x, int y, uint8_t value) { at(x, y) = value; }

    // Pixel (x, y) with the out-of-image rule: positions left of the image
    // continue at the end of the row above, and anything before pixel (0, 0)
    // reads pixel (0, 0). In linear terms: index y * width + x, negative
    // indexes read index 0. x may be -4..width, y as low as -2.
    uint8_t pixelAt(int x, int y) const {
        long index = long(y) * width + x;
        return pixels[index < 0 ? 0 : size_t(index)];
    }
};

}  // namespace tesmar
