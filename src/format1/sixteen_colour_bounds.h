// What the dedicated sixteen-colour decoders compute per pixel: the most
// frequent colour of its chain, and interval bounds reached one count at a
// time from a starting point instead of from scratch.
//
// F(j) = trunc(2^24 * m), m = U[n][j] + sum over k = 0..n-1 of
// (w_(n,k+1) * cum_k) / total_k, with cum_k row k's count of the colours at
// interval positions 0..j-1. U[n][j] = (w_(n,0) / 16) * j equals the general
// path's (w_(n,0) * (1/16)) * j exactly (16 is a power of two), and the sum is
// mixtureBound's own, so both paths give the same bound to the unit.
#pragma once

#include <array>
#include <cstdint>

#include "format1/format1_sections.h"
#include "format1/mixture.h"
#include "format1/sixteen_colour_store.h"

namespace tesmar {

// U[r][j] for LambdaTable rows r = 0..7 and positions j = 0..16.
using UniformTerms = std::array<std::array<double, 17>, 8>;

inline UniformTerms uniformTermsOf(const LambdaTable& weights) {
    UniformTerms u{};
    for (size_t r = 0; r < 8; ++r) {
        for (int j = 0; j <= 16; ++j) u[r][size_t(j)] = (weights[r][0] / 16.0) * double(j);
    }
    return u;
}

// The most frequent colour p of a gathered chain: 0 at depth 0; at depth 7
// the length-7 node's best colour (the tracked best in format 1.1, the lowest
// colour with the highest count in 1.0, as the store keeps them); else the
// lowest colour with the highest count of row n-1.
inline int sixteenMostFrequent(const SixteenChain& chain) {
    const int n = chain.depth;
    if (n == 7) return chain.nodes[7]->best();
    if (n == 0) return 0;
    int best = 0;
    uint32_t bestCount = chain.countOf(n, 0);
    for (int c = 1; c < 16; ++c) {
        const uint32_t count = chain.countOf(n, c);
        if (count > bestCount) {
            best = c;
            bestCount = count;
        }
    }
    return best;
}

// The running counts cum_k of one pixel (row k from the chain's node of
// length k+1) and the bounds they give.
class IncrementalBounds {
public:
    IncrementalBounds(SixteenChain& chain, const LambdaTable& weights, const UniformTerms& uniform)
        : chain_(chain), weights_(weights[size_t(chain.depth)].data()), uniform_(uniform[size_t(chain.depth)].data()) {}

    // cum_k = row k's count of colour: positions 0..0 when colour is at
    // position 0. The counts are noted in the chain for its update.
    void startAtCount(int colour) {
        chain_.noteCounts(colour);
        for (int k = 0; k < chain_.depth; ++k) cum_[k] = chain_.noted[k + 1];
    }
    // cum_k = the low total: positions 0..7 when they hold colours 0..7.
    void startAtLowTotals() {
        for (int k = 0; k < chain_.depth; ++k) cum_[k] = chain_.nodes[size_t(k + 1)]->lowTotal();
    }
    // cum_k = the total less one colour's count: positions 0..14 when colour is at 15.
    void startAtTotalLess(int colour) {
        for (int k = 0; k < chain_.depth; ++k) cum_[k] = chain_.totals[k] - chain_.countOf(k + 1, colour);
    }
    void startAtZero() {
        for (int k = 0; k < chain_.depth; ++k) cum_[k] = 0;
    }
    void add(int colour) {
        for (int k = 0; k < chain_.depth; ++k) cum_[k] += chain_.countOf(k + 1, colour);
    }
    void subtract(int colour) {
        for (int k = 0; k < chain_.depth; ++k) cum_[k] -= chain_.countOf(k + 1, colour);
    }

    // F(j) for the current cum_k, which must count positions 0..j-1; j in 1..16.
    uint32_t bound(int j) const {
        return mixtureBoundFrom(
            uniform_[j], weights_, chain_.depth, [this](int k) { return cum_[k]; }, chain_.totals);
    }

private:
    SixteenChain& chain_;
    const double* weights_;  // LambdaTable row n
    const double* uniform_;  // U[n]
    uint32_t cum_[7];
};

// A decoded pixel: its colour and the interval [low, high) of 2^24 it took.
struct SixteenInterval {
    int colour;
    uint32_t low;
    uint32_t high;
};

// The target of a pixel as the searches use it: below(F) tells whether the
// target lies below a bound. The decoders' target answers from the coder's
// registers without the division that its value costs.
struct KnownTarget {
    uint32_t value;
    bool below(uint32_t bound) const { return value < bound; }
};

}  // namespace tesmar
