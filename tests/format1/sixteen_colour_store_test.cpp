// The sixteen-colour store against the general context model it must agree
// with, its tracked best colour, repeated gathers, its node count and limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/messages.h"
#include "format1/sixteen_colour_store.h"
#include "format1/statistics.h"
#include "picture/bmp_fixture.h"
#include "support/generated_image.h"
#include "support/reference_nodes.h"

namespace tesmar {
namespace {

using testing::failureOf;

// Every pixel of an image, in scan order as a pass sees it: the chain must
// give the general model's depth, totals and counts, and the low totals the
// counts of colours 0..7. At depth 7 the length-7 node's best colour is the
// general model's tracked best (format 1.1) or the scan of row 6 (1.0).
TEST(SixteenColourStore, AgreesWithTheGeneralModelOverAnImage) {
    struct Case {
        uint32_t seed;
        int noisePercent;
        bool trackBest;
    };
    for (const Case& c : {Case{3, 1, true}, Case{8, 30, true}, Case{3, 1, false}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + ", noise " + std::to_string(c.noisePercent) +
                     (c.trackBest ? ", tracked best" : ""));
        const PixelPlane plane = testing::generateStructuredImage(120, 90, 16, c.seed, c.noisePercent);
        ContextModel model(16);
        SixteenColourStore store;
        SixteenChain chain;
        uint32_t largestLongTotal = 0;
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                const Neighbourhood k = gatherNeighbourhood(plane, x, y);
                const ContextMatch match = model.gatherStatistics(k);
                gatherSixteenChain(store, chain, k);
                const int n = match.depth;
                ASSERT_EQ(chain.depth, n) << "pixel " << x << ", " << y;
                for (int row = 0; row < n; ++row) {
                    const SixteenNode& node = *chain.nodes[size_t(row + 1)];
                    ASSERT_EQ(node.total, match.totals[size_t(row)]) << "pixel " << x << ", " << y << " row " << row;
                    ASSERT_EQ(chain.totals[row], node.total);
                    uint32_t low = 0;
                    for (int colour = 0; colour < 16; ++colour) {
                        ASSERT_EQ(chain.countOf(row + 1, colour), model.countOf(match, row, colour))
                            << "pixel " << x << ", " << y << " row " << row << " colour " << colour;
                        if (colour < 8) low += chain.countOf(row + 1, colour);
                    }
                    ASSERT_EQ(node.lowTotal(), low);
                }
                if (n == 7) {
                    const int expected = c.trackBest ? match.bestColour : model.scanMostFrequent(match, 6);
                    ASSERT_EQ(chain.nodes[7]->best(), expected) << "pixel " << x << ", " << y;
                    largestLongTotal = std::max(largestLongTotal, chain.nodes[7]->total);
                }
                model.updateStatistics(k, k[8]);
                updateSixteenChain(store, chain, k[8], c.trackBest);
            }
        }
        // Counts kept in bytes at first must have been carried past 255.
        if (c.noisePercent == 1) {
            EXPECT_GT(largestLongTotal, 1000u);
        }
    }
}

// The tracked best of a length-7 context (format 1.1) keeps the earlier
// colour on ties; otherwise (1.0) the best is the lowest of the tied ones.
TEST(SixteenColourStore, BestColoursOnTies) {
    struct Case {
        std::vector<int> colours;
        std::vector<int> bestAfterEach;                // tracked
        std::vector<int> lowestOfTheHighestAfterEach;  // not tracked
    };
    const Case cases[] = {
        {{5, 3, 3, 5}, {5, 5, 3, 3}, {5, 3, 3, 3}},
        {{5, 3, 5, 3}, {5, 5, 5, 5}, {5, 3, 5, 3}},
        {{0, 9, 9}, {0, 0, 9}, {0, 0, 9}},
    };
    for (const Case& c : cases) {
        for (bool tracked : {true, false}) {
            SixteenColourStore store;
            SixteenChain chain;
            Neighbourhood k;
            k.fill(4);
            for (size_t i = 0; i < c.colours.size(); ++i) {
                gatherSixteenChain(store, chain, k);
                updateSixteenChain(store, chain, c.colours[i], tracked);
                EXPECT_EQ(chain.nodes[7]->best(), tracked ? c.bestAfterEach[i] : c.lowestOfTheHighestAfterEach[i])
                    << (tracked ? "tracked" : "lowest") << ", after " << i + 1 << " colours";
            }
        }
    }
}

// A gather inserts what is missing; the same gather again finds the same
// nodes, depth and node count. A context differing from the counted one in
// position 6 keeps lengths 2 and 3 only.
TEST(SixteenColourStore, GatheringAgainFindsTheSameChain) {
    SixteenColourStore store;
    SixteenChain chain;
    const Neighbourhood counted = {1, 2, 3, 4, 5, 6, 7, 8, 0};
    gatherSixteenChain(store, chain, counted);
    updateSixteenChain(store, chain, 9, true);

    Neighbourhood other = counted;
    other[6] = 15;
    gatherSixteenChain(store, chain, other);
    const SixteenChain first = chain;
    const size_t nodes = store.nodesInUse();
    EXPECT_EQ(first.depth, 3);
    EXPECT_EQ(nodes, 6u + 4u);
    gatherSixteenChain(store, chain, other);
    EXPECT_EQ(chain.depth, first.depth);
    EXPECT_EQ(chain.nodes, first.nodes);
    EXPECT_EQ(store.nodesInUse(), nodes);
}

// One node per context of lengths 2..7, inserted by the gather that first
// reaches it. Pixel by pixel in the decoder's rhythm (the first pixel gathered
// with every neighbour 0, then with its own colour, 11 here) the store holds
// the nodes a plain count of the contexts gives; under a limit, the gather of
// the first pixel that needs one node more is refused, with the store full.
TEST(SixteenColourStore, CountsOneNodePerContextAsTheDecoderGathers) {
    const PixelPlane plane = testing::noiseImage(30, 40, 0, 15, 5);
    const std::vector<long> reference = testing::referenceSixteenNodes(plane);
    ASSERT_EQ(reference.size(), 4910u);
    struct Case {
        size_t limit;
        long refusedAt;  // the pixel whose gather is refused; -1: none
    };
    for (const Case& c : {Case{0, 0}, Case{6, 0}, Case{12, 2}, Case{2000, 450}, Case{4909, 1199}, Case{4910, -1}}) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        if (c.refusedAt >= 0) {
            ASSERT_EQ(reference[c.limit], c.refusedAt);
        }
        SixteenColourStore store(c.limit);
        SixteenChain chain;
        long pixel = 0;
        bool refused = false;
        try {
            for (; pixel < long(plane.pixels.size()); ++pixel) {
                const int colour = plane.pixels[size_t(pixel)];
                Neighbourhood k{};
                if (pixel > 0) k = gatherNeighbourhood(plane, int(pixel % plane.width), int(pixel / plane.width));
                gatherSixteenChain(store, chain, k);
                if (pixel == 0) {
                    k.fill(uint8_t(colour));
                    gatherSixteenChain(store, chain, k);
                }
                updateSixteenChain(store, chain, colour, true);
                const auto counted = std::upper_bound(reference.begin(), reference.end(), pixel) - reference.begin();
                ASSERT_EQ(store.nodesInUse(), size_t(counted)) << "pixel " << pixel;
            }
        } catch (const SixteenStoreExhausted&) {
            refused = true;
        }
        EXPECT_EQ(refused ? pixel : -1, c.refusedAt);
        if (refused) {
            EXPECT_EQ(store.nodesInUse(), c.limit);
        }
    }
}

// The last node within the limit is handed out; the next one is refused as
// "out of hash space.\n" with code 8, and nothing is inserted.
TEST(SixteenColourStore, RefusesTheNodeBeyondItsLimit) {
    for (size_t limit : {size_t(0), size_t(5), size_t(16384), size_t(16385)}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        SixteenColourStore store(limit);
        for (uint32_t key = 0; key < limit; ++key) EXPECT_EQ(store.findOrInsertSixteenNode(7, key), key);
        if (limit > 0) {
            EXPECT_EQ(store.findOrInsertSixteenNode(7, 0), 0u) << "an existing key needs no new node";
        }
        bool exhausted = false;
        const auto failure = failureOf([&] {
            try {
                store.findOrInsertSixteenNode(6, uint32_t(limit));
            } catch (const SixteenStoreExhausted&) {
                exhausted = true;
                throw;
            }
        });
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(exhausted);
        EXPECT_EQ(failure->message, "out of hash space.\n");
        EXPECT_EQ(failure->exitCode, 8);
        EXPECT_EQ(store.nodesInUse(), limit);
    }
}

}  // namespace
}  // namespace tesmar
