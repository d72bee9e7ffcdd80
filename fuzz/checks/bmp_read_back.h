// Reads a BMP file held in memory with the program's own reader: the way the
// checks compare what a decoder wrote with what went in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/failure.h"
#include "picture/bmp_reader.h"

namespace tesmar::fuzz {

struct BmpContent {
    int colours = 0;
    PaletteTable palette{};
    PixelPlane plane;
};

// Fails (Failure) exactly when the reader rejects the bytes.
inline BmpContent readBmp(const std::vector<uint8_t>& bytes) {
    const MemorySource source(bytes.data(), bytes.size());
    const BmpInfo info = readBmpHeader(source);
    BmpContent content;
    content.colours = info.colours;
    content.palette = readBmpPalette(source, info);
    content.plane = readBmpPixels(source, info);
    return content;
}

inline bool samePalette(const PaletteTable& a, const PaletteTable& b, int colours) {
    return std::equal(a.begin(), a.begin() + 3 * colours, b.begin());
}

}  // namespace tesmar::fuzz
