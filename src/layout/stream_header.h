// The start of every QVZ stream: the raw magic "Qv", then the arithmetic-coded
//   width, height           uniform over 4096 each
//   version marker          1.0: flag 0; 1.1: flags 1, 0, 0; 2.0: flags 1, 1, 0;
//                           2.1: flags 1, 1, 1, 0 (a fourth flag 1 is left for later 2.x
//                           versions)
//   colour count            1.x only: flag 0 = 16, 1 = 256 (2.x opens its body with the same flag)
// and then the body of the version (format1/format1_sections.h,
// docs/format-2.0.md, docs/format-2.1.md).
#pragma once

#include <cstddef>
#include <cstdint>

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "layout/format_version.h"

namespace tesmar {

inline constexpr uint8_t qvzMagic[2] = {'Q', 'v'};

struct StreamHeader {
    int width = 0;
    int height = 0;
    FormatVersion version = FormatVersion::v1_1;
    int colours = 16;  // 2.0: read from the body
};

// The raw magic into sink, then the header through encoder (which writes to sink).
void writeStreamStart(ByteSink& sink, ArithmeticEncoder& encoder, const StreamHeader& header);
void writeStreamHeader(ArithmeticEncoder& encoder, const StreamHeader& header);
// Fails with Problem::unsupportedQvz on an unknown version marker and with Problem::damagedQvz on a width or
// height of 0.
StreamHeader readStreamHeader(ArithmeticDecoder& decoder);

// The colour count flag: 16 or 256 colours.
void writeColourCount(ArithmeticEncoder& encoder, int colours);
int readColourCount(ArithmeticDecoder& decoder);

}  // namespace tesmar
