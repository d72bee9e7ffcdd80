// The context model's statistics: which contexts match, the most frequent
// colour (tracked at depth 7, scanned below), and the store's node limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format1/statistics.h"
#include "picture/bmp_fixture.h"

namespace tesmar {
namespace {

using testing::failureOf;

Neighbourhood context(uint8_t value) {
    Neighbourhood k;
    k.fill(value);
    return k;
}

// The depth of a gather tells which contexts matched: a neighbourhood that
// differs from the counted one at a single position keeps exactly the
// contexts that do not hold that position (growth order 7; 2; 6; 1 and 3; 0;
// 4 and 5).
TEST(Statistics, MatchDepthFollowsTheGrowthOrderOfTheContexts) {
    const Neighbourhood counted = {10, 11, 12, 13, 14, 15, 16, 17, 0};
    const int depthWhenDiffering[8] = {5, 4, 2, 4, 6, 6, 3, 1};
    for (int position = 0; position < 8; ++position) {
        ContextModel model(16);
        EXPECT_EQ(model.gatherStatistics(counted).depth, 0);
        model.updateStatistics(counted, 3);
        EXPECT_EQ(model.gatherStatistics(counted).depth, 7);
        Neighbourhood other = counted;
        other[size_t(position)] = 99;
        const ContextMatch match = model.gatherStatistics(other);
        EXPECT_EQ(match.depth, depthWhenDiffering[position]) << "position " << position;
        for (int row = 0; row < match.depth; ++row) {
            EXPECT_EQ(match.totals[size_t(row)], 1u) << "row " << row;
            EXPECT_EQ(model.countOf(match, row, 3), 1u) << "row " << row;
        }
    }
}

// The tracked best colour of a length-7 context is the colour that first
// reached the highest count; the scan of row 6 would take the lowest colour
// among the tied ones instead.
TEST(Statistics, TrackedBestColourKeepsTheEarlierOnTies) {
    struct Case {
        std::vector<int> colours;
        std::vector<int> bestAfterEach;
        int scan;  // row 6 scanned at the end
    };
    const Case cases[] = {
        {{5, 3, 3, 5}, {5, 5, 3, 3}, 3},
        {{5, 3, 5, 3}, {5, 5, 5, 5}, 3},
        {{0, 9, 9}, {0, 0, 9}, 9},
    };
    for (const Case& c : cases) {
        ContextModel model(16);
        const Neighbourhood k = context(4);
        for (size_t i = 0; i < c.colours.size(); ++i) {
            model.updateStatistics(k, c.colours[i]);
            const ContextMatch match = model.gatherStatistics(k);
            ASSERT_EQ(match.depth, 7);
            EXPECT_EQ(model.mostFrequentColour(match), c.bestAfterEach[i]) << "after " << i + 1 << " colours";
        }
        EXPECT_EQ(model.scanMostFrequent(model.gatherStatistics(k), 6), c.scan);
    }
}

// Below depth 7 the most frequent colour is the lowest of the colours with
// the highest count in row n-1, whatever order they first occurred in.
TEST(Statistics, MostFrequentBelowDepthSevenIsTheLowestOfTheTied) {
    ContextModel model(256);
    Neighbourhood k = context(0);
    const int colours[] = {200, 9, 4, 12, 9, 200, 4};
    for (int i = 0; i < 7; ++i) {
        k[7] = uint8_t(i);  // a new length-2 context each time
        model.updateStatistics(k, colours[i]);
    }
    k[7] = 50;
    ContextMatch match = model.gatherStatistics(k);
    ASSERT_EQ(match.depth, 1);
    EXPECT_EQ(model.mostFrequentColour(match), 4);

    // Row 1: a length-2 context followed by 7, 2, 7, 2.
    for (int colour : {7, 2, 7, 2}) {
        k[2] = uint8_t(colour + 100);  // new length-3 contexts
        model.updateStatistics(k, colour);
    }
    k[2] = 1;
    match = model.gatherStatistics(k);
    ASSERT_EQ(match.depth, 2);
    EXPECT_EQ(match.totals[1], 4u);
    EXPECT_EQ(model.mostFrequentColour(match), 2);
    EXPECT_EQ(model.mostFrequentColour(ContextMatch{}), 0);  // depth 0
}

// Every context and every (context, colour) pair is one node of the limit.
TEST(Statistics, StoreFailsWhenTheNodeLimitIsPassed) {
    ContextModel model(16, 18);
    model.updateStatistics(context(1), 1);  // six contexts, six colour nodes
    EXPECT_EQ(model.nodesInUse(), 12u);
    model.updateStatistics(context(1), 1);  // nothing new
    model.updateStatistics(context(1), 2);  // six more colour nodes: the limit
    EXPECT_EQ(model.nodesInUse(), 18u);
    auto failure = failureOf([&] { model.updateStatistics(context(1), 3); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "out of hash space.\n");
    EXPECT_EQ(failure->exitCode, 8);
}

}  // namespace
}  // namespace tesmar
