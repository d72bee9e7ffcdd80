// Interval search of the format 1.0 sixteen-colour decoder: positions are
// colours, and the row's most frequent colour p only chooses the zone where
// the search starts (near the start of the rows, the middle, or the end).
#pragma once

#include <cstdint>

#include "format1/sixteen_colour_walk.h"

namespace tesmar {

// p: sixteenMostFrequent(chain). target: see KnownTarget.
template <class Target>
inline SixteenInterval findSixteenIntervalV1_0(SixteenChain& chain, int p, const LambdaTable& weights,
                                               const UniformTerms& uniform, const Target& target) {
    const auto sameColour = [](int j) { return j; };
    IncrementalBounds bounds(chain, weights, uniform);
    if (!target.below(predictionTotal)) {
        bounds.startAtTotalLess(15);
        return {15, bounds.bound(15), predictionTotal};
    }
    uint32_t f[17];  // F(j) where computed
    f[0] = 0;
    f[16] = predictionTotal;
    if (p <= 3) {
        bounds.startAtZero();
        for (int j = 0; j <= p; ++j) {
            bounds.add(j);
            f[j + 1] = bounds.bound(j + 1);
        }
        if (target.below(f[p])) {
            for (int j = 0; j <= p - 2; ++j) {
                if (target.below(f[j + 1])) return {j, f[j], f[j + 1]};
            }
            return {p - 1, f[p - 1], f[p]};
        }
        if (target.below(f[p + 1])) return {p, f[p], f[p + 1]};
        bounds.startAtLowTotals();
        return walkFromMiddle(bounds, target, p + 1, f[p + 1], 15, predictionTotal, sameColour);
    }
    if (p <= 11) {
        bounds.startAtLowTotals();
        return walkFromMiddle(bounds, target, 0, 0, 15, predictionTotal, sameColour);
    }
    bounds.startAtTotalLess(15);
    f[15] = bounds.bound(15);
    for (int j = 14; j >= p; --j) {
        bounds.subtract(j);
        f[j] = bounds.bound(j);
    }
    if (!target.below(f[p]) && target.below(f[p + 1])) return {p, f[p], f[p + 1]};
    if (!target.below(f[p + 1])) {
        for (int j = 15; j >= p + 2; --j) {
            if (!target.below(f[j])) return {j, f[j], f[j + 1]};
        }
        return {p + 1, f[p + 1], f[p + 2]};
    }
    bounds.startAtLowTotals();
    return walkFromMiddle(bounds, target, 0, 0, p - 1, f[p], sameColour);
}

}  // namespace tesmar
