// The check value that ends a format 2.0 body: a CRC-32 of the image as
// decoded, so that a cut or damaged stream, which still decodes to some
// image, is told apart from a sound one (docs/format-2.0.md, section 1).
#pragma once

#include <cstdint>
#include <span>

#include "coding/arithmetic_coder.h"

namespace tesmar::format2 {

// CRC-32 (reflected polynomial 0xEDB88320, initial value and final XOR
// 0xFFFFFFFF) over the palette (3 x colours bytes), the alpha table
// (colours bytes, 255 each when the image has none) and the pixels.
// palette: 3 x colours bytes; alpha: empty or colours bytes.
uint32_t imageCheck(std::span<const uint8_t> palette, std::span<const uint8_t> alpha, int colours,
                    std::span<const uint8_t> pixels);

// The value as uniform(high 16 bits, 65536), then uniform(low 16 bits, 65536).
void writeImageCheck(ArithmeticEncoder& encoder, uint32_t check);
uint32_t readImageCheck(ArithmeticDecoder& decoder);

}  // namespace tesmar::format2
