// The image format 2.0 stores: a palette with an optional alpha table and one
// index per pixel. Both directions of the 2.0 codec exchange it.
#pragma once

#include <cstdint>
#include <vector>

namespace tesmar {

struct Format2Image {
    int width = 0;    // 1..4095
    int height = 0;   // 1..4095
    int colours = 0;  // 16 or 256
    std::vector<uint8_t> palette;  // 3 x colours bytes: blue, green, red per entry
    std::vector<uint8_t> alpha;    // empty (all opaque) or colours bytes, 0 transparent .. 255 opaque
    std::vector<uint8_t> pixels;   // width * height indexes below colours, top row first
};

}  // namespace tesmar
