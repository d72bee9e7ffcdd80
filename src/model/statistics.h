// The pixel statistics of the context model: order-0 counts plus the counts of
// the pixel's contexts of lengths 2..7 (statistics rows 0..6), gathered before
// a pixel is coded and updated after.
//
// Match depth n (0..7): the number of rows available. 0 before the first pixel
// of a pass; otherwise the largest k such that the contexts of lengths 2..k have
// all occurred (1 when the length-2 context has not).
#pragma once

#include <array>
#include <cstdint>

#include "model/context_store.h"
#include "model/pixel_plane.h"

namespace tesmar {

// What a gather found for one pixel; a view into the store, valid until the
// next update.
struct ContextMatch {
    int depth = 0;                    // n
    std::array<uint32_t, 7> totals;   // totals[k]: occurrences behind row k, k < n
    std::array<uint32_t, 7> heads;    // heads[k]: colour list of row k, 1 <= k < n
    int bestColour = 0;               // n == 7: the length-7 context's tracked best
};

class ContextModel {
public:
    // colours: 16 or 256.
    explicit ContextModel(int colours, size_t nodeLimit = contextStoreNodeLimit);

    int colours() const { return colours_; }

    ContextMatch gatherStatistics(const Neighbourhood& k) const;
    // Counts colour after the contexts of k (bytes 0..7).
    void updateStatistics(const Neighbourhood& k, int colour);

    // How often colour followed row k of the match.
    uint32_t countOf(const ContextMatch& match, int row, int colour) const;
    // Row k's counts of all colours (colours() entries).
    void fillRow(const ContextMatch& match, int row, uint32_t* counts) const;
    // The first colour with the largest count in row k (lowest colour on ties).
    int scanMostFrequent(const ContextMatch& match, int row) const;
    // The colour coded first in format 1.1: 0 for n = 0, the tracked best for
    // n = 7, else the scan of row n-1.
    int mostFrequentColour(const ContextMatch& match) const {
        if (match.depth == 0) return 0;
        if (match.depth == 7) return match.bestColour;
        return scanMostFrequent(match, match.depth - 1);
    }
    // Sum of row k's counts over the colours whose interval index is below s,
    // where colour p takes index 0 and colour 0 index p (p = 0: plain order).
    uint32_t countBelow(const ContextMatch& match, int row, int s, int p) const;

    size_t nodesInUse() const { return store_.nodesInUse(); }

private:
    int colours_;
    uint32_t order0Total_ = 0;
    std::array<uint32_t, 256> order0_{};
    ContextStore store_;
};

// Interval index of a colour when colour p is moved to the front (format 1.1):
// p takes index 0 and 0 takes index p. Its own inverse.
inline int swappedIndex(int colour, int p) { return colour == p ? 0 : colour == 0 ? p : colour; }

}  // namespace tesmar
