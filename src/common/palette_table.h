// The palette as the BMP file stores it: entry k is blue 3k, green 3k+1,
// red 3k+2; the first 3 x colours components are the ones coded.
#pragma once

#include <array>
#include <cstdint>

namespace tesmar {

using PaletteTable = std::array<uint8_t, 768>;

}  // namespace tesmar
