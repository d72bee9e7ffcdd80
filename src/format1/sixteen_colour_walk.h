// The walk from the middle shared by both sixteen-colour decoders: F(8) from
// the low totals, then one count per row per step, downward or upward.
#pragma once

#include <cstdint>

#include "format1/sixteen_colour_bounds.h"

namespace tesmar {

// The interval of target among positions lowest..highest (lowest <= 7 <
// highest), given F(lowest) = lowestBound <= target < aboveHighest =
// F(highest + 1), with bounds holding the counts of positions 0..7.
// colourAt(j) is the colour at interval position j.
template <class Target, class ColourAt>
inline SixteenInterval walkFromMiddle(IncrementalBounds& bounds, const Target& target, int lowest, uint32_t lowestBound,
                                      int highest, uint32_t aboveHighest, ColourAt colourAt) {
    const uint32_t middle = bounds.bound(8);
    if (target.below(middle)) {
        uint32_t high = middle;
        for (int j = 7; j > lowest; --j) {
            bounds.subtract(colourAt(j));
            const uint32_t low = bounds.bound(j);
            if (!target.below(low)) return {colourAt(j), low, high};
            high = low;
        }
        return {colourAt(lowest), lowestBound, high};
    }
    uint32_t low = middle;
    for (int j = 8; j < highest; ++j) {
        bounds.add(colourAt(j));
        const uint32_t high = bounds.bound(j + 1);
        if (target.below(high)) return {colourAt(j), low, high};
        low = high;
    }
    return {colourAt(highest), low, aboveHighest};
}

}  // namespace tesmar
