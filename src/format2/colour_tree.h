// The binary tree over the colours an image uses: each pixel is coded as the
// decisions on its path from the root. Built from the palette alone, so the
// decoder rebuilds the encoder's tree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesmar::format2 {

struct TreeNode {
    // child[b]: an internal node's number (>= 0) or -1 - colour for a leaf.
    std::array<int, 2> child{};
    int depth = 0;      // 0 at the root, at most 15
    uint32_t path = 0;  // the decisions from the root, first one in bit 15 (left-aligned in 16 bits)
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
        if (((colourPath[size_t(c)] ^ nodes[size_t(n)].path) >> (16 - d)) != 0) return -1;
        return int(colourPath[size_t(c)] >> (15 - d)) & 1;
    }
};

// weight[k] > 0 for the palette entries (k < colours) the pixels use (at
// least one), 0 for the others. Each node sorts its n colours by the
// component (blue, green or red) with the largest max - min over them (ties:
// green, then red, then blue), then by index, and gives the first k to side 0
// and the rest to side 1, k the split that brings the weight of side 0
// nearest to half the node's weight (|2 x side 0 - all| least; the smaller k
// on a tie), with k and n - k at most 2^(15 - depth) so no path passes 16
// decisions. Equal weights give k = floor(n / 2). byIndex (2.1's choice for
// palettes laid out in ramps): every node keeps its colours in index order
// instead of sorting them by a component.
ColourTree buildColourTree(const uint8_t* paletteBgr, const std::vector<uint64_t>& weight, bool byIndex = false);

// The largest weight class: a count of 2^24 or more (a decoder reading a
// larger class takes this one).
inline constexpr int largestWeightClass = 47;

// The weight class of a colour seen count >= 1 times: 2e + h for count's
// leading bit e and the bit h below it (0 when e = 0); 0..largestWeightClass.
int weightClass(uint64_t count);
// The weight a class stands for: (2 + (q & 1)) << (q >> 1).
uint64_t classWeight(int q);

}  // namespace tesmar::format2
