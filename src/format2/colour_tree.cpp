/*
 * Splits the used palette colours recursively into a binary decision tree, and converts pixel
 * counts to coarse weight classes and back. buildColourTree collects the colours of non-zero
 * weight and hands them to Builder, which fills the caller's tree in place. Each call of build
 * either records one colour's path and depth or appends a node, splits its list and recurses into
 * both parts.
 */
#include "format2/colour_tree.h"

#include <algorithm>

namespace tesmar::format2 {

namespace {

struct Builder {
    const uint8_t* palette;
    const std::vector<uint64_t>& weight;
    ColourTree& tree;
    bool byIndex;

    // Returns the child reference for the colours in list (non-empty).
    int build(std::vector<int> list, int depth, uint32_t path) {
        if (list.size() == 1) {
            // A leaf gets no node of its own; the -1 offset keeps colour 0 (returned as -1)
            // distinct from node 0.
            tree.colourPath[size_t(list[0])] = path;
            tree.colourDepth[size_t(list[0])] = depth;
            return -1 - list[0];
        }
        int lowest[3] = {255, 255, 255}, highest[3] = {0, 0, 0};
        for (int c : list) {
            for (int k = 0; k < 3; ++k) {
                lowest[k] = std::min(lowest[k], int(palette[3 * c + k]));
                highest[k] = std::max(highest[k], int(palette[3 * c + k]));
            }
        }
        // Components in tie order: green (1), red (2), blue (0).
        int axis = 1;
        for (int k : {2, 0}) {
            if (highest[k] - lowest[k] > highest[axis] - lowest[axis]) axis = k;
        }
        // The list comes in index order (the root's, and each part of it).
        if (!byIndex) {
            std::sort(list.begin(), list.end(), [&](int a, int b) {
                const int ka = palette[3 * a + axis], kb = palette[3 * b + axis];
                return ka != kb ? ka < kb : a < b;
            });
        }
        const size_t n = list.size();
        // Depth 13 allows 4 colours a side, so 8 colours can only split 4/4. From depth 15 on the
        // shift is avoided and each side holds one colour.
        const size_t most = depth >= 15 ? 1 : std::min<size_t>(n - 1, size_t(1) << (15 - depth));
        uint64_t all = 0;
        for (int c : list) all += weight[size_t(c)];
        size_t half = 0;
        uint64_t bestGap = 0, prefix = 0;
        for (size_t k = 1; k < n; ++k) {
            prefix += weight[size_t(list[k - 1])];
            // Tested after prefix has grown, since later splits need the weight of the skipped
            // ones too.
            if (k > most || n - k > most) continue;
            const uint64_t twice = 2 * prefix;
            const uint64_t gap = twice > all ? twice - all : all - twice;
            if (half == 0 || gap < bestGap) {
                half = k;
                bestGap = gap;
            }
        }
        // Appending before the recursion gives preorder and makes the root node 0.
        const int number = int(tree.nodes.size());
        tree.nodes.emplace_back();
        tree.nodes[size_t(number)].depth = depth;
        tree.nodes[size_t(number)].path = path;
        std::vector<int> parts[2] = {std::vector<int>(list.begin(), list.begin() + long(half)),
                                     std::vector<int>(list.begin() + long(half), list.end())};
        for (int b = 0; b < 2; ++b) {
            int sum[3] = {0, 0, 0};
            for (int c : parts[b]) {
                for (int k = 0; k < 3; ++k) sum[k] += palette[3 * c + k];
            }
            for (int k = 0; k < 3; ++k)
                tree.nodes[size_t(number)].mean[size_t(b)][size_t(k)] = sum[k] / int(parts[b].size());
            const int ref = build(parts[b], depth + 1, path | (uint32_t(b) << (15 - depth)));
            tree.nodes[size_t(number)].child[size_t(b)] = ref;
        }
        return number;
    }
};

}  // namespace

ColourTree buildColourTree(const uint8_t* paletteBgr, const std::vector<uint64_t>& weight, bool byIndex) {
    ColourTree tree;
    // 0 cannot mark unused entries: it is the depth of a lone colour.
    tree.colourDepth.fill(-1);
    std::vector<int> list;
    for (size_t k = 0; k < weight.size(); ++k) {
        if (weight[k] != 0) list.push_back(int(k));
    }
    tree.nodes.reserve(list.size());
    Builder builder{paletteBgr, weight, tree, byIndex};
    const int root = builder.build(list, 0, 0);
    if (root < 0) tree.singleColour = -1 - root;
    return tree;
}

int weightClass(uint64_t count) {
    // count must not be 0, for which the builtin is undefined. Count 6 (binary 110) has e = 2 and
    // h = 1, so class 5.
    const int e = 63 - __builtin_clzll(count);
    const int h = e > 0 ? int((count >> (e - 1)) & 1) : 0;
    return std::min(2 * e + h, largestWeightClass);
}

// Twice the smallest count of the class, which keeps h = 1 integral at e = 0: class 5 gives 3 << 2
// = 12 for counts 6 and 7. A common factor leaves the choice of splits unchanged.
uint64_t classWeight(int q) { return uint64_t(2 + (q & 1)) << (q >> 1); }

}  // namespace tesmar::format2
