// The sixteen-colour decoders' bounds and searches on random statistics,
// against mixtureBound evaluated from scratch for every interval index.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "format1/mixture.h"
#include "format1/sixteen_colour_bounds.h"
#include "format1/sixteen_colour_search_v1_0.h"
#include "format1/sixteen_colour_search_v1_1.h"
#include "format1/statistics.h"

namespace tesmar {
namespace {

// Weights as a stream carries them: multiples of 2^-16, weight 0 at least
// 2^-16, the last one what remains of 1.
LambdaTable randomWeights(std::mt19937& random) {
    LambdaTable weights{};
    weights[0][0] = 1.0;
    for (size_t r = 1; r < 8; ++r) {
        uint32_t left = 65536;
        double last = 1.0;
        for (size_t k = 0; k < r; ++k) {
            const uint32_t floor = k == 0 ? 1 : 0;
            const uint32_t q = floor + random() % (left - floor + 1);
            left -= q;
            weights[r][k] = double(q) / 65536.0;
            last = last - weights[r][k];
        }
        weights[r][r] = last;
    }
    return weights;
}

// Counts of rows of depth n whose last row has its largest count at colour
// p, from none to millions, so that the quotients round; and a chain of
// nodes that holds them (as 32-bit counts).
struct Statistics {
    int depth = 0;
    uint32_t counts[7][16] = {};
    uint32_t totals[7] = {};
    uint32_t lowTotals[7] = {};
    SixteenNode nodes[8] = {};
    uint8_t unused[16] = {};

    // p becomes the length-7 node's best colour.
    SixteenChain chain(int p) {
        SixteenChain c;
        c.depth = depth;
        for (int k = 0; k < 7; ++k) {  // rows beyond the depth stay empty
            SixteenNode& n = nodes[k + 1];
            n.total = totals[k];
            n.lowTotalAndBest = lowTotals[k];
            c.nodes[size_t(k + 1)] = &n;
            c.wide[size_t(k + 1)] = counts[k];
            c.narrow[size_t(k + 1)] = unused;
            c.wideMask[size_t(k + 1)] = 0xFFFFFFFFu;
            c.totals[k] = totals[k];
        }
        nodes[7].setBest(p);
        c.nodes[7] = &nodes[7];
        return c;
    }
};

Statistics randomStatistics(std::mt19937& random, int n, int p) {
    Statistics s;
    s.depth = n;
    for (int k = 0; k < n; ++k) {
        const uint32_t scale = 1u << (random() % 21);
        uint32_t top = 0;
        for (int c = 0; c < 16; ++c) {
            s.counts[k][c] = random() % 3 == 0 ? 0 : random() % scale;
            top = std::max(top, s.counts[k][c]);
        }
        if (k == n - 1) {
            s.counts[k][p] = top + 1;
        } else if (top == 0) {
            s.counts[k][random() % 16] = 1;  // every row has occurred
        }
        for (int c = 0; c < 16; ++c) {
            s.totals[k] += s.counts[k][c];
            if (c < 8) s.lowTotals[k] += s.counts[k][c];
        }
    }
    return s;
}

// F(0..16) the general way: cumulative rows over the interval positions,
// where position j holds colourAt[j].
std::array<uint32_t, 17> boundsFromScratch(const Statistics& s, const LambdaTable& weights,
                                           const std::array<int, 16>& colourAt) {
    std::array<uint32_t, 17> f{};
    for (int i = 0; i <= 16; ++i) {
        auto below = [&](int k) {
            uint32_t sum = 0;
            for (int j = 0; j < i; ++j) sum += s.counts[k][colourAt[size_t(j)]];
            return sum;
        };
        f[size_t(i)] = mixtureBound(weights[size_t(s.depth)].data(), s.depth, 1.0 / 16, i, below, s.totals);
    }
    return f;
}

TEST(SixteenColourBounds, UniformTermsAndIncrementalBoundsEqualMixtureBound) {
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::array<int, 16> plain{};
    for (int j = 0; j < 16; ++j) plain[size_t(j)] = j;
    for (int trial = 0; trial < 200; ++trial) {
        const LambdaTable weights = randomWeights(random);
        const UniformTerms uniform = uniformTermsOf(weights);
        for (int r = 0; r < 8; ++r) {
            for (int j = 0; j <= 16; ++j) {
                ASSERT_EQ(uniform[size_t(r)][size_t(j)], (weights[size_t(r)][0] * (1.0 / 16)) * double(j));
            }
        }
        const int n = int(random() % 8);
        Statistics statistics = randomStatistics(random, n, int(random() % 16));
        SixteenChain chain = statistics.chain(0);
        const std::array<uint32_t, 17> expected = boundsFromScratch(statistics, weights, plain);
        ASSERT_EQ(expected[16], predictionTotal);
        // Up from the start, down from the low totals, down from the end.
        IncrementalBounds up(chain, weights, uniform);
        up.startAtZero();
        for (int j = 1; j <= 16; ++j) {
            up.add(j - 1);
            ASSERT_EQ(up.bound(j), expected[size_t(j)]) << "depth " << n << ", F(" << j << ")";
        }
        IncrementalBounds down(chain, weights, uniform);
        down.startAtLowTotals();
        for (int j = 8; j >= 1; --j) {
            ASSERT_EQ(down.bound(j), expected[size_t(j)]) << "depth " << n << ", F(" << j << ")";
            down.subtract(j - 1);
        }
        IncrementalBounds fromEnd(chain, weights, uniform);
        fromEnd.startAtTotalLess(15);
        ASSERT_EQ(fromEnd.bound(15), expected[15]) << "depth " << n;
    }
}

// For every depth and most frequent colour p, each search returns the one
// interval [F(i), F(i+1)) that holds the target, as the general path's
// search does: targets on and next to every bound, and 2^24 (index 15).
TEST(SixteenColourSearch, BothVersionsFindTheGeneralInterval) {
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int n = 0; n <= 7; ++n) {
        for (int p = 0; p < (n == 0 ? 1 : 16); ++p) {
            for (int trial = 0; trial < 6; ++trial) {
                const LambdaTable weights = randomWeights(random);
                const UniformTerms uniform = uniformTermsOf(weights);
                Statistics statistics = randomStatistics(random, n, p);
                SixteenChain chain = statistics.chain(p);
                ASSERT_EQ(sixteenMostFrequent(chain), p);
                for (bool frontMostFrequent : {false, true}) {
                    std::array<int, 16> colourAt{};
                    for (int j = 0; j < 16; ++j) colourAt[size_t(j)] = frontMostFrequent ? swappedIndex(j, p) : j;
                    const std::array<uint32_t, 17> f = boundsFromScratch(statistics, weights, colourAt);
                    std::vector<uint32_t> targets = {0, predictionTotal - 1, predictionTotal};
                    for (int i = 1; i < 16; ++i) {
                        targets.push_back(f[size_t(i)]);
                        targets.push_back(f[size_t(i)] - 1);
                        targets.push_back(f[size_t(i)] + 1);
                    }
                    for (uint32_t t : targets) {
                        if (t > predictionTotal) continue;
                        int i = 15;
                        while (t < f[size_t(i)]) --i;
                        const SixteenInterval found =
                            frontMostFrequent ? findSixteenIntervalV1_1(chain, p, weights, uniform, KnownTarget{t})
                                              : findSixteenIntervalV1_0(chain, p, weights, uniform, KnownTarget{t});
                        ASSERT_EQ(found.colour, colourAt[size_t(i)])
                            << (frontMostFrequent ? "1.1" : "1.0") << " depth " << n << " p " << p << " target " << t;
                        ASSERT_EQ(found.low, f[size_t(i)]);
                        ASSERT_EQ(found.high, i == 15 ? predictionTotal : f[size_t(i + 1)]);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tesmar
