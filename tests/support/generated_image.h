// Deterministic palette images with the structure of real pictures (dithered
// gradients, filled shapes, patterns, outlines and a little noise), for tests
// and benchmarks that need images of any size.
#pragma once

#include <cstdint>
#include <random>

#include "common/palette_table.h"
#include "format1/neighbourhood.h"

namespace tesmar::testing {

class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int below(int n) { return int(next() % uint32_t(n)); }

private:
    uint32_t state_;
};

// colours: 16 or 256. noisePercent: share of pixels replaced by random colours.
inline PixelPlane generateStructuredImage(int width, int height, int colours, uint32_t seed, int noisePercent = 1) {
    PixelPlane plane(width, height);
    Lcg random(seed);
    const int bands = 2 + random.below(6);
    // Ordered-dither gradient between neighbouring colours.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int level = (y * bands * 16) / height;
            int colour = (level + (bayer[y & 3][x & 3] > (level & 15) ? 0 : 1)) / 16;
            plane.at(x, y) = uint8_t(colour % colours);
        }
    }
    const int shapes = 8 + (width * height) / 4000;
    for (int s = 0; s < shapes; ++s) {
        const int w = 2 + random.below(width / 3 + 1);
        const int h = 2 + random.below(height / 3 + 1);
        const int x0 = random.below(width);
        const int y0 = random.below(height);
        const uint8_t a = uint8_t(random.below(colours));
        const uint8_t b = uint8_t(random.below(colours));
        const int kind = random.below(4);
        for (int y = y0; y < y0 + h && y < height; ++y) {
            for (int x = x0; x < x0 + w && x < width; ++x) {
                const int dx = x - x0 - w / 2;
                const int dy = y - y0 - h / 2;
                switch (kind) {
                case 0:
                    plane.at(x, y) = a;
                    break;
                case 1:
                    plane.at(x, y) = ((x + y) & 1) ? a : b;
                    break;
                case 2: {
                    // 64-bit: the squared terms of large shapes pass 2^31.
                    const int64_t sw = int64_t(w) * w;
                    const int64_t sh = int64_t(h) * h;
                    if (4 * int64_t(dx) * dx * sh + 4 * int64_t(dy) * dy * sw <= sw * sh) plane.at(x, y) = a;
                    break;
                }
                default:
                    if (y == y0 || x == x0 || y == y0 + h - 1 || x == x0 + w - 1) plane.at(x, y) = b;
                    break;
                }
            }
        }
    }
    for (size_t i = 0; i < plane.pixels.size(); ++i) {
        if (random.below(100) < noisePercent) plane.pixels[i] = uint8_t(random.below(colours));
    }
    return plane;
}

inline PaletteTable generatePalette(int colours, uint32_t seed) {
    PaletteTable palette{};
    Lcg random(seed);
    for (int i = 0; i < 3 * colours; ++i) palette[size_t(i)] = uint8_t(random.below(256));
    return palette;
}

// Every pixel drawn at random from lowest..highest, from a generator whose
// output the C++ standard fixes, so that counts derived from an image stay
// true on every platform.
inline PixelPlane noiseImage(int width, int height, int lowest, int highest, uint32_t seed) {
    PixelPlane plane(width, height);
    std::mt19937 random(seed);
    const uint32_t values = uint32_t(highest - lowest + 1);
    for (uint8_t& pixel : plane.pixels) pixel = uint8_t(lowest + int((random() >> 8) % values));
    return plane;
}

}  // namespace tesmar::testing
