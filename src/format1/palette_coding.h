// The palette section: a form flag (0 adaptive, 1 plain), then the 3 x colours
// palette bytes, either as uniform values over 256 or adaptively: each byte is
// an interval of 2^24 under a mixture, with weight a = v / 256 (v coded over
// 256), of the uniform byte distribution and the frequencies of the bytes
// already coded.
#pragma once

#include <cstdint>

#include "coding/arithmetic_coder.h"
#include "common/console.h"
#include "common/palette_table.h"

namespace tesmar {

// The interval [lo, hi) of 2^24 of byte value b at position i of the adaptive
// form; below = the count of the values under b among the i bytes before,
// count = the count of b. One definition for both directions.
struct ByteInterval {
    uint32_t lo, hi;
};
ByteInterval paletteByteInterval(double a, int b, int i, uint32_t below, uint32_t count);

// Chooses the smaller form (plain when storeRaw), prints
// "palette  %6.2f  <  %6.2f\n" (adaptive) or "... > ..." (plain) and codes it.
void writePaletteSection(ArithmeticEncoder& encoder, const PaletteTable& palette, int colours, bool storeRaw,
                         Console& console);

PaletteTable readPaletteSection(ArithmeticDecoder& decoder, int colours);

}  // namespace tesmar
