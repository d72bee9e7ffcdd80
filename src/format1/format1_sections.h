// The sections of a 1.x body after the header:
//   palette section         (palette_coding.h)
//   weight section          rows 1..7 of the LambdaTable, 28 uniform values over 65536
//   colour order            1.1 with 16 colours only: 15 uniform values over 16, 15, .., 2
//   pixels                  one interval of 2^24 each, scan order
#pragma once

#include <array>

#include "coding/arithmetic_coder.h"
#include "layout/decoded_stream.h"

namespace tesmar {

// Row n (0..7) of the mixing weights holds n + 1 weights: weight 0 for the
// uniform distribution, weight k for statistics row k - 1.
using LambdaTable = std::array<std::array<double, 8>, 8>;

// Quantises each row to 16-bit fractions summing to 65536 (weight 0 at least
// 1, every coded weight at most 65535), codes all but the last weight of each
// row, and replaces the table by the values the decoder will rebuild.
void writeWeights(ArithmeticEncoder& encoder, LambdaTable& weights);
// Fails with Problem::damagedQvz when a row's coded weights exceed 1.
LambdaTable readWeights(ArithmeticDecoder& decoder);

void writeColourOrder(ArithmeticEncoder& encoder, const ColourOrder& order);
ColourOrder readColourOrder(ArithmeticDecoder& decoder);

}  // namespace tesmar
