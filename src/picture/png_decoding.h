// What libpng decodes from a PNG file held in memory: the header, the palette
// with its tRNS alpha, the tRNS colour of grey and RGB files, and the pixel
// rows de-interlaced, sub-byte samples unpacked to one byte each with their
// values kept, 16-bit samples as two bytes (high first). No gamma or other
// colour transformation is applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "picture/palette_image.h"

namespace tesmar {

struct TransparentSample {
    uint16_t grey = 0;                      // grey files; at the file's bit depth
    uint16_t red = 0, green = 0, blue = 0;  // RGB files
};

struct DecodedPng {
    int width = 0;                                 // 1..maxImageSide
    int height = 0;                                // 1..maxImageSide
    int bitDepth = 0;                              // 1, 2, 4, 8 or 16
    int colourType = 0;                            // PNG_COLOR_TYPE_*
    int channels = 0;                              // samples per pixel: 1..4
    std::vector<Rgba> palette;                     // palette files: the PLTE entries (1..256), alpha from tRNS
    std::optional<TransparentSample> transparent;  // grey and RGB files with tRNS
    size_t rowBytes = 0;                           // width x channels x (1 or 2)
    std::vector<uint8_t> rows;                     // height x rowBytes, top row first
};

// Fails as readPng does for the file's structure: Problem::invalidPng, Problem::tooLargePng,
// or Problem::outOfMemory; animation chunks are passed over. Pixel values are not checked against the palette.
DecodedPng decodePng(std::span<const uint8_t> png);

}  // namespace tesmar
