// The context model against a plain reference (maps of counts per context):
// every query both coder sides use, and the node count, must agree for every
// pixel, across the switch of busy contexts from lists to dense blocks and the
// reordering of lists by count.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "format1/statistics.h"

namespace tesmar {
namespace {

// Neighbourhood positions of the contexts of lengths 2..7.
const std::vector<int> contextPositions[8] = {
    {}, {}, {7}, {7, 2}, {7, 2, 6}, {7, 2, 6, 1, 3}, {7, 2, 6, 1, 3, 0}, {7, 2, 6, 1, 3, 0, 4, 5},
};

struct ReferenceContext {
    uint32_t total = 0;
    std::map<int, uint32_t> counts;
    int best = 0;  // length 7: the colour that first reached the highest count
};

class ReferenceModel {
public:
    explicit ReferenceModel(int colours) : order0_(size_t(colours), 0) {}

    // The context of this length, or null when it has not occurred.
    const ReferenceContext* context(const Neighbourhood& k, int length) const {
        auto found = contexts_[length].find(keyOf(k, length));
        return found == contexts_[length].end() ? nullptr : &found->second;
    }
    int depth(const Neighbourhood& k) const {
        if (total_ == 0) return 0;
        for (int length = 2; length <= 7; ++length) {
            if (context(k, length) == nullptr) return length - 1;
        }
        return 7;
    }
    // Row r's counts of every colour (row 0: order 0).
    std::vector<uint32_t> row(const Neighbourhood& k, int r, int colours) const {
        if (r == 0) return order0_;
        std::vector<uint32_t> counts(size_t(colours), 0);
        for (const auto& [colour, count] : context(k, r + 1)->counts) counts[size_t(colour)] = count;
        return counts;
    }
    uint32_t total(const Neighbourhood& k, int r) const { return r == 0 ? total_ : context(k, r + 1)->total; }
    int best(const Neighbourhood& k) const { return context(k, 7)->best; }
    // One per context and one per (context, colour) pair that has occurred.
    size_t nodes() const { return nodes_; }

    void update(const Neighbourhood& k, int colour) {
        ++total_;
        ++order0_[size_t(colour)];
        for (int length = 2; length <= 7; ++length) {
            ReferenceContext& c = contexts_[length][keyOf(k, length)];
            if (c.total++ == 0) ++nodes_;
            const uint32_t v = ++c.counts[colour];
            if (v == 1) ++nodes_;
            if (length == 7 && c.best != colour && (c.total == 1 || c.counts[c.best] < v)) c.best = colour;
        }
    }

private:
    static std::vector<int> keyOf(const Neighbourhood& k, int length) {
        std::vector<int> key;
        for (int position : contextPositions[length]) key.push_back(k[size_t(position)]);
        return key;
    }

    uint32_t total_ = 0;
    size_t nodes_ = 0;
    std::vector<uint32_t> order0_;
    std::map<std::vector<int>, ReferenceContext> contexts_[8];
};

int lowestMostFrequent(const std::vector<uint32_t>& counts) {
    int best = 0;
    for (size_t c = 1; c < counts.size(); ++c) {
        if (counts[c] > counts[size_t(best)]) best = int(c);
    }
    return best;
}

// Each case: colours, the values a neighbour takes (few, so that contexts
// recur and see many colours) and the pixels counted.
struct Case {
    int colours;
    int neighbourValues;
    int pixels;
};

class StatisticsAgainstReference : public ::testing::TestWithParam<Case> {};

TEST_P(StatisticsAgainstReference, EveryQueryAgreesForEveryPixel) {
    const Case c = GetParam();
    const uint32_t seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    ContextModel model(c.colours);
    ReferenceModel reference(c.colours);
    std::uniform_int_distribution<int> neighbour(0, c.neighbourValues - 1);
    // A geometric-like skew: low colours far more often, every colour possible.
    std::geometric_distribution<int> skewed(8.0 / c.colours);
    for (int pixel = 0; pixel < c.pixels; ++pixel) {
        Neighbourhood k{};
        for (int i = 0; i < 8; ++i) k[size_t(i)] = uint8_t(neighbour(random));
        const int colour = skewed(random) % c.colours;
        k[8] = uint8_t(colour);

        const ContextMatch match = model.gatherStatistics(k);
        const int n = reference.depth(k);
        ASSERT_EQ(match.depth, n) << "pixel " << pixel;
        if (n == 7) {
            ASSERT_EQ(match.bestColour, reference.best(k)) << "pixel " << pixel;
        }
        const int p = model.mostFrequentColour(match);
        for (int r = 0; r < n; ++r) {
            const std::vector<uint32_t> counts = reference.row(k, r, c.colours);
            ASSERT_EQ(match.totals[size_t(r)], reference.total(k, r));
            ASSERT_EQ(model.scanMostFrequent(match, r), lowestMostFrequent(counts))
                << "pixel " << pixel << " row " << r;
            // Counts and running sums in interval index order (p first).
            std::vector<uint32_t> byIndex(counts.size());
            for (int i = 0; i < c.colours; ++i) byIndex[size_t(i)] = counts[size_t(swappedIndex(i, p))];
            uint32_t below = 0;
            for (int i = 0; i < c.colours; ++i) {
                const int col = swappedIndex(i, p);
                ASSERT_EQ(model.countOf(match, r, col), counts[size_t(col)]);
                const IntervalCounts got = model.intervalCounts(match, r, col, p);
                ASSERT_EQ(got.below, below) << "pixel " << pixel << " row " << r << " colour " << col << " p " << p;
                ASSERT_EQ(got.count, counts[size_t(col)]);
                below += byIndex[size_t(i)];
            }
            uint32_t sums[16];
            model.indexGroupSums(match, r, p, sums);
            for (int g = 0; g < c.colours / 16; ++g) {
                uint32_t groupCounts[16];
                model.indexGroupCounts(match, r, p, g, groupCounts);
                uint32_t sum = 0;
                for (int j = 0; j < 16; ++j) {
                    ASSERT_EQ(groupCounts[j], byIndex[size_t(16 * g + j)]) << "row " << r << " group " << g;
                    sum += groupCounts[j];
                }
                if (c.colours > 16) {
                    ASSERT_EQ(sums[g], sum) << "row " << r << " group " << g;
                }
            }
        }
        model.updateStatistics(match, k, colour);
        reference.update(k, colour);
        ASSERT_EQ(model.nodesInUse(), reference.nodes()) << "pixel " << pixel;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StatisticsAgainstReference,
                         ::testing::Values(Case{16, 2, 6000}, Case{16, 3, 6000}, Case{256, 2, 8000},
                                           Case{256, 4, 8000}),
                         [](const ::testing::TestParamInfo<Case>& test) {
                             return std::to_string(test.param.colours) + "Colours" +
                                    std::to_string(test.param.neighbourValues) + "NeighbourValues";
                         });

}  // namespace
}  // namespace tesmar
