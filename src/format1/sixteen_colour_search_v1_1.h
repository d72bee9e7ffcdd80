// Interval search of the format 1.1 sixteen-colour decoder: the most frequent
// colour p is at interval position 0 and colour 0 at position p, so one
// threshold settles most pixels; the rest walk from the middle.
#pragma once

#include <cstdint>

#include "format1/sixteen_colour_walk.h"
#include "format1/statistics.h"

namespace tesmar {

// p: sixteenMostFrequent(chain). target: see KnownTarget.
template <class Target>
inline SixteenInterval findSixteenIntervalV1_1(SixteenChain& chain, int p, const LambdaTable& weights,
                                               const UniformTerms& uniform, const Target& target) {
    IncrementalBounds bounds(chain, weights, uniform);
    bounds.startAtCount(p);
    const uint32_t threshold = bounds.bound(1);
    if (target.below(threshold)) return {p, 0, threshold};
    // Positions 0..7 hold colours 0..7 unless p >= 8 took colour 0's place.
    bounds.startAtLowTotals();
    if (p >= 8) {
        bounds.subtract(0);
        bounds.add(p);
    }
    return walkFromMiddle(bounds, target, 1, threshold, 15, predictionTotal, [p](int j) { return swappedIndex(j, p); });
}

}  // namespace tesmar
