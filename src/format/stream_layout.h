// The QVZ stream: the raw magic "Qv", then one arithmetic-coded body:
//   width, height           uniform over 4096 each
//   version marker          1.0: flag 0; 1.1: flags 1, 0, 0; 2.0: flags 1, 1, 0
//                           (2.0: the rest is its body, docs/format-2.0.md)
//   colour count            flag: 0 = 16, 1 = 256
//   palette section         (palette_coding.h)
//   weight section          rows 1..7 of the LambdaTable, 28 uniform values over 65536
//   colour order            1.1 with 16 colours only: 15 uniform values over 16, 15, .., 2
//   pixels                  one interval of 2^24 each, scan order
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "coding/arithmetic_coder.h"
#include "coding/byte_feed.h"
#include "format/format_version.h"

namespace tesmar {

inline constexpr uint8_t qvzMagic[2] = {'Q', 'v'};

// More bytes than any stream can use: an interval of 2^24 costs at most about
// 24.03 bits (the coder's range stays above 2^30), so 4095 x 4095 pixels and
// the sections before them fit in 51 MB.
inline constexpr size_t longestStream = size_t(64) << 20;

struct StreamHeader {
    int width = 0;
    int height = 0;
    FormatVersion version = FormatVersion::v1_1;
    int colours = 16;  // 2.0: read from the body (colourCountAhead)
};

// Row n (0..7) of the mixing weights holds n + 1 weights: weight 0 for the
// uniform distribution, weight k for statistics row k - 1.
using LambdaTable = std::array<std::array<double, 8>, 8>;

// Coded colour number -> palette index (1.1 sixteen-colour files).
using ColourOrder = std::array<uint8_t, 16>;

// The raw magic into sink, then the header through encoder (which writes to sink).
void writeStreamStart(ByteSink& sink, ArithmeticEncoder& encoder, const StreamHeader& header);
void writeStreamHeader(ArithmeticEncoder& encoder, const StreamHeader& header);
// Fails with "no support QVZ format.\n" (9) on an unknown version marker and
// with "invalid QVZ file.\n" (9) on a width or height of 0.
StreamHeader readStreamHeader(ArithmeticDecoder& decoder);
// The colour count of a stream whose header does not hold it (2.0: the
// first symbol of its body), read ahead by a decoder of its own, so that the
// announcement can name it before the body is decoded; fails as the decoder
// would on those symbols.
int colourCountAhead(ByteFeed& stream);

// Quantises each row to 16-bit fractions summing to 65536 (weight 0 at least
// 1, every coded weight at most 65535), codes all but the last weight of each
// row, and replaces the table by the values the decoder will rebuild.
void writeWeights(ArithmeticEncoder& encoder, LambdaTable& weights);
// Fails with "invalid QVZ file.\n" (9) when a row's coded weights exceed 1.
LambdaTable readWeights(ArithmeticDecoder& decoder);

void writeColourOrder(ArithmeticEncoder& encoder, const ColourOrder& order);
ColourOrder readColourOrder(ArithmeticDecoder& decoder);

}  // namespace tesmar
