// The colour trees of the 2.x formats: the splits the decoder must rebuild from the
// palette and the weights alone.
#include <gtest/gtest.h>

#include <vector>

#include "format2/colour_tree.h"

namespace tesmar::format2 {
namespace {

// Four grey levels and a red: green has the widest range among the greys.
const std::vector<uint8_t> palette = {0,   0,   0,     // 0 black
                                      90,  90,  90,    // 1
                                      0,   0,   255,   // 2 red (blue, green, red)
                                      200, 200, 200,   // 3
                                      255, 255, 255};  // 4 white

TEST(Format2ColourTree, EqualWeightsSplitInHalvesAlongTheWidestComponent) {
    const ColourTree tree = buildColourTree(palette.data(), {1, 1, 1, 1, 1});
    // Root: every component spans 255; green wins the tie: by green 0(0) 2(0)
    // 1(90) 3(200) 4(255), by index on equal values -> {0, 2} | {1, 3, 4}.
    ASSERT_EQ(tree.nodes.size(), 4u);
    EXPECT_EQ(tree.colourPath[0], 0x0000u);
    EXPECT_EQ(tree.colourPath[2], 0x4000u);
    EXPECT_EQ(tree.colourDepth[0], 2);
    // {1, 3, 4}: first floor(3 / 2) = 1 colour to side 0.
    EXPECT_EQ(tree.colourPath[1], 0x8000u);
    EXPECT_EQ(tree.colourDepth[1], 2);
    EXPECT_EQ(tree.colourPath[3], 0xC000u);
    EXPECT_EQ(tree.colourPath[4], 0xE000u);
    EXPECT_EQ(tree.colourDepth[4], 3);
    EXPECT_EQ(tree.side(0, 3), 1);
    EXPECT_EQ(tree.side(1, 3), -1);  // node 1 holds {0, 2}
    EXPECT_EQ(tree.side(0, 256), -1);
    EXPECT_EQ(tree.nodes[0].mean[0], (std::array<int, 3>{0, 0, 127}));
}

TEST(Format2ColourTree, WeightsMoveTheSplitAndUnusedEntriesStayOut) {
    // By green 0, 2, 1, 3, 4 with weights 1, 1, 1, 100, 1 (all 104): k = 3
    // gives |6 - 104| = 98, the least (k = 2: 100, k = 4: 102), so entry 3
    // is on side 1 with entry 4 only.
    const ColourTree tree = buildColourTree(palette.data(), {1, 1, 1, 100, 1});
    EXPECT_EQ(tree.colourPath[3] >> 15, 1u);
    EXPECT_EQ(tree.colourDepth[3], 2);
    const ColourTree partial = buildColourTree(palette.data(), {0, 5, 0, 0, 7});
    ASSERT_EQ(partial.nodes.size(), 1u);
    EXPECT_EQ(partial.colourDepth[0], -1);
    EXPECT_EQ(partial.colourPath[4], 0x8000u);
    const ColourTree single = buildColourTree(palette.data(), {0, 0, 3, 0, 0});
    EXPECT_TRUE(single.nodes.empty());
    EXPECT_EQ(single.singleColour, 2);
}

TEST(Format2ColourTree, IndexOrderKeepsEntriesInTheirPlaces) {
    // 2.1's other tree: {0, 1} | {2, 3, 4} by index, then {2} | {3, 4}, where
    // the colour tree put red (2) beside black. Side 1's mean: (0 + 200 + 255)
    // / 3 = 151 blue and green, (255 + 200 + 255) / 3 = 236 red.
    const ColourTree tree = buildColourTree(palette.data(), {1, 1, 1, 1, 1}, true);
    ASSERT_EQ(tree.nodes.size(), 4u);
    EXPECT_EQ(tree.colourPath[0], 0x0000u);
    EXPECT_EQ(tree.colourPath[1], 0x4000u);
    EXPECT_EQ(tree.colourPath[2], 0x8000u);
    EXPECT_EQ(tree.colourDepth[2], 2);
    EXPECT_EQ(tree.colourPath[3], 0xC000u);
    EXPECT_EQ(tree.colourPath[4], 0xE000u);
    EXPECT_EQ(tree.nodes[0].mean[1], (std::array<int, 3>{151, 151, 236}));
}

TEST(Format2ColourTree, DepthNeverPassesSixteen) {
    // Doubling weights would make a chain of 255 decisions without the bound.
    std::vector<uint8_t> grey(768);
    std::vector<uint64_t> weight(256);
    for (int k = 0; k < 256; ++k) {
        grey[size_t(3 * k)] = grey[size_t(3 * k + 1)] = grey[size_t(3 * k + 2)] = uint8_t(k);
        weight[size_t(k)] = classWeight(47 - k / 6);
    }
    const ColourTree tree = buildColourTree(grey.data(), weight);
    int deepest = 0;
    for (int k = 0; k < 256; ++k) deepest = std::max(deepest, tree.colourDepth[size_t(k)]);
    EXPECT_LE(deepest, 16);
    EXPECT_GT(deepest, 8);
}

}  // namespace
}  // namespace tesmar::format2
