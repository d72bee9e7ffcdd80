// The interval [F(s), F(s+1)) of a colour under the mixed prediction, from the
// running sums at and below its interval index: what the encoder codes and
// what the format 1.0 decoder tries first for the most frequent colour.
#pragma once

#include <cstdint>

#include "format1/mixture.h"
#include "format1/statistics.h"

namespace tesmar {

struct IntervalBounds {
    uint32_t low, high;
};

// weights: LambdaTable row match.depth. p: the colour at index 0 (0 for the
// plain order), so the colour's index is swappedIndex(colour, p).
inline IntervalBounds colourInterval(const ContextModel& model, const ContextMatch& match, const double* weights,
                                     double reciprocalColours, int colour, int p) {
    const int n = match.depth;
    uint32_t below[7];
    uint32_t belowNext[7];
    for (int r = 0; r < n; ++r) {
        const IntervalCounts counts = model.intervalCounts(match, r, colour, p);
        below[r] = counts.below;
        belowNext[r] = counts.below + counts.count;
    }
    const int s = swappedIndex(colour, p);
    const uint32_t* totals = match.totals.data();
    return {mixtureBound(
                weights, n, reciprocalColours, s, [&](int r) { return below[r]; }, totals),
            mixtureBound(
                weights, n, reciprocalColours, s + 1, [&](int r) { return belowNext[r]; }, totals)};
}

}  // namespace tesmar
