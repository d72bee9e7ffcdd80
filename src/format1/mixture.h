// The mixed prediction as integer interval bounds on the scale 2^24.
//
// F(i) = trunc(2^24 * m), m = (w_0 * (1/C)) * i + sum over rows k = 0..n-1 of
// (w_(k+1) * below_k(i)) / total_k, added in order of k with m rounded to
// double after each addition; below_k(i) is row k's count of the interval
// indices 0..i-1. Weights are multiples of 2^-16 summing to exactly 1, so
// F(C) = 2^24 and every index gets at least one unit (w_0 >= 2^-16).
// Compressor and decoders must use this one definition: a bound that differs
// by one unit between them breaks decoding.
#pragma once

#include <cstdint>

namespace tesmar {

inline constexpr uint32_t predictionTotal = 1u << 24;

// The bound from its uniform term, already formed as (w_0 * (1/C)) * i (or an
// exactly equal value, such as (w_0 / 16) * i from a table).
template <class Below>
inline uint32_t mixtureBoundFrom(double uniformTerm, const double* weights, int n, Below below,
                                 const uint32_t* totals) {
    double m = uniformTerm;
    for (int k = 0; k < n; ++k) m = (weights[k + 1] * double(below(k))) / double(totals[k]) + m;
    return uint32_t(int32_t((65536.0 * m) * 256.0));
}

// weights: w_0..w_n of LambdaTable row n. below(k) gives below_k(i).
template <class Below>
inline uint32_t mixtureBound(const double* weights, int n, double reciprocalColours, int i, Below below,
                             const uint32_t* totals) {
    if (i == 0) return 0;
    return mixtureBoundFrom((weights[0] * reciprocalColours) * double(i), weights, n, below, totals);
}

}  // namespace tesmar
