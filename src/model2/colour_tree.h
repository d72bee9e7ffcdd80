// The binary tree over the colours an image uses: each pixel is coded as the
// decisions on its path from the root. Built from the palette alone, so the
// decoder rebuilds the encoder's tree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesmar::model2 {

struct TreeNode {
    // child[b]: an internal node's number (>= 0) or -1 - colour for a leaf.
    std::array<int, 2> child{};
    int depth = 0;      // 0 at the root, at most 7
    uint32_t path = 0;  // the decisions from the root, first one in bit 7 (left-aligned in 8 bits)
    // Mean colour of each child's colours, blue, green, red, rounded down.
    std::array<std::array<int, 3>, 2> mean{};
};

struct ColourTree {
    // Nodes in preorder, root first; empty when one colour is used.
    std::vector<TreeNode> nodes;
    int singleColour = 0;  // the colour when nodes is empty
    // Per palette entry: its path (left-aligned like TreeNode::path) and depth;
    // depth -1 for unused entries.
    std::array<uint32_t, 256> colourPath{};
    std::array<int, 256> colourDepth{};

    // Whether colour c (0..256; 256 = outside the image) lies below node n,
    // and if so on which side (0 or 1); -1 when not below.
    int side(int n, int c) const {
        if (c > 255 || colourDepth[size_t(c)] <= nodes[size_t(n)].depth) return -1;
        const int d = nodes[size_t(n)].depth;
        if (((colourPath[size_t(c)] ^ nodes[size_t(n)].path) >> (8 - d)) != 0) return -1;
        return int(colourPath[size_t(c)] >> (7 - d)) & 1;
    }
};

// used[k] != 0 for the palette entries (k < colours) the pixels use, at least
// one. Each node splits its colours, sorted by the component (blue, green or
// red) with the largest max - min over them (ties: green, then red, then
// blue) and then by index, into the first floor(n / 2) (side 0) and the rest.
ColourTree buildColourTree(const uint8_t* paletteBgr, const std::vector<uint8_t>& used);

}  // namespace tesmar::model2
