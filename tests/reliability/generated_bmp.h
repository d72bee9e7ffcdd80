// BMP files of the generated structured test images, as bytes to write into
// a test's directory.
#pragma once

#include <cstdint>
#include <string>

#include "picture/bmp_writer.h"
#include "support/generated_image.h"

namespace tesmar::testing {

inline std::string structuredBmp(int width, int height, int colours, uint32_t seed) {
    const BmpImage bmp =
        buildBmpImage(generateStructuredImage(width, height, colours, seed), colours, generatePalette(colours, seed));
    return std::string(bmp.bytes.begin(), bmp.bytes.end());
}

}  // namespace tesmar::testing
