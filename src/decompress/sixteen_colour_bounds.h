// What the dedicated sixteen-colour decoders compute per pixel: the rows of
// its chain, and interval bounds reached one count at a time from a starting
// point instead of from scratch.
//
// F(j) = trunc(2^24 * m), m = U[n][j] + sum over k = 0..n-1 of
// (w_(n,k+1) * cum_k) / total_k, with cum_k row k's count of the colours at
// interval positions 0..j-1. U[n][j] = (w_(n,0) / 16) * j equals the general
// path's (w_(n,0) * (1/16)) * j exactly (16 is a power of two), and the sum is
// mixtureBound's own, so both paths give the same bound to the unit.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "format/stream_layout.h"
#include "model/mixture.h"
#include "model/sixteen_colour_store.h"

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

// Rows 0..depth-1 of a pixel: row k from the chain's node of length k+1.
// The decoders read the totals for every pixel, and the counts and low totals
// only when a search needs more than one colour of each row; until then
// chain is set and counts are read from the nodes one at a time.
struct SixteenRows {
    int depth = 0;
    int trackedBest = 0;  // depth 7: the length-7 node's best colour
    uint32_t totals[7];
    uint32_t lowTotals[7];
    uint32_t counts[7][16];
    const SixteenChain* chain = nullptr;

    uint32_t countOf(int k, int colour) const {
        return chain != nullptr ? chain->countOf(k + 1, colour) : counts[k][colour];
    }
    void readCounts() {
        if (chain == nullptr) return;
        for (int k = 0; k < depth; ++k) {
            const SixteenNode& n = *chain->nodes[size_t(k + 1)];
            if (const uint32_t* wide = chain->wide[size_t(k + 1)]) {
                std::memcpy(counts[k], wide, sizeof counts[k]);
            } else {
                for (int c = 0; c < 16; ++c) counts[k][c] = n.counts[c];
            }
            lowTotals[k] = n.lowTotal();
        }
        chain = nullptr;
    }
    // The first colour with the largest count in row k (lowest on ties).
    int mostFrequentIn(int k) {
        readCounts();
        int best = 0;
        for (int c = 1; c < 16; ++c) {
            if (counts[k][c] > counts[k][best]) best = c;
        }
        return best;
    }
};

inline void readSixteenTotals(const SixteenChain& chain, SixteenRows& rows) {
    rows.depth = chain.depth;
    rows.trackedBest = chain.nodes[7]->best();
    for (int k = 0; k < chain.depth; ++k) rows.totals[k] = chain.nodes[size_t(k + 1)]->total;
    rows.chain = &chain;
}

// The running counts cum_k of one pixel and the bounds they give.
class IncrementalBounds {
public:
    IncrementalBounds(const SixteenRows& rows, const LambdaTable& weights, const UniformTerms& uniform)
        : rows_(rows), weights_(weights[size_t(rows.depth)].data()), uniform_(uniform[size_t(rows.depth)].data()) {}

    // cum_k = row k's count of colour: positions 0..0 when colour is at position 0.
    void startAtCount(int colour) {
        for (int k = 0; k < rows_.depth; ++k) cum_[k] = rows_.countOf(k, colour);
    }
    // The rest need the rows' counts read.
    // cum_k = the low total: positions 0..7 when they hold colours 0..7.
    void startAtLowTotals() {
        for (int k = 0; k < rows_.depth; ++k) cum_[k] = rows_.lowTotals[k];
    }
    // cum_k = the total less one colour's count: positions 0..14 when colour is at 15.
    void startAtTotalLess(int colour) {
        for (int k = 0; k < rows_.depth; ++k) cum_[k] = rows_.totals[k] - rows_.counts[k][colour];
    }
    void startAtZero() {
        for (int k = 0; k < rows_.depth; ++k) cum_[k] = 0;
    }
    void add(int colour) {
        for (int k = 0; k < rows_.depth; ++k) cum_[k] += rows_.counts[k][colour];
    }
    void subtract(int colour) {
        for (int k = 0; k < rows_.depth; ++k) cum_[k] -= rows_.counts[k][colour];
    }

    // F(j) for the current cum_k, which must count positions 0..j-1; j in 1..16.
    uint32_t bound(int j) const {
        return mixtureBoundFrom(uniform_[j], weights_, rows_.depth, [this](int k) { return cum_[k]; },
                                rows_.totals);
    }

private:
    const SixteenRows& rows_;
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
