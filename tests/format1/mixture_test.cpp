// The mixture bound at its extremes: no statistics, and the smallest uniform
// weight.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "format1/mixture.h"

namespace tesmar {
namespace {

// A pixel with no statistics (the first of a pass) has the single weight 1:
// uniform intervals of 2^24 / C.
TEST(MixtureBound, FirstPixelIsUniform) {
    const double weights[1] = {1.0};
    for (int colours : {16, 256}) {
        const uint32_t unit = predictionTotal / uint32_t(colours);
        for (int i = 0; i <= colours; ++i) {
            EXPECT_EQ(mixtureBound(
                          weights, 0, 1.0 / colours, i, [](int) { return 0u; }, nullptr),
                      uint32_t(i) * unit)
                << colours << " colours, index " << i;
        }
    }
}

// The smallest uniform weight still gives every index, seen or not, at least
// one unit, and the bounds end exactly at 2^24.
TEST(MixtureBound, UnseenColoursKeepAtLeastOneUnit) {
    const double weights[3] = {1.0 / 65536, 40000.0 / 65536, 25535.0 / 65536};
    // Row 0 saw only colour 3 (7 times), row 1 only colour 200 (5 times);
    // the rows are cumulative.
    const uint32_t totals[2] = {7, 5};
    auto below = [](int i) { return [i](int k) { return k == 0 ? (i > 3 ? 7u : 0u) : (i > 200 ? 5u : 0u); }; };
    uint32_t previous = 0;
    for (int i = 1; i <= 256; ++i) {
        const uint32_t bound = mixtureBound(weights, 2, 1.0 / 256, i, below(i), totals);
        EXPECT_GE(bound, previous + 1) << "index " << i - 1;
        previous = bound;
    }
    EXPECT_EQ(previous, predictionTotal);
}

}  // namespace
}  // namespace tesmar
