// Plain reference counts of the nodes the two context stores need for an
// image, in the order the passes need them, written from the rules alone: the
// expected numbers of the node limit tests come from here, not from the stores.
#pragma once

#include <array>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "format1/neighbourhood.h"

namespace tesmar::testing {

// The eight context neighbours of pixel i by linear index (-2w, -w-1, -w,
// -w+1, -4, -3, -2, -1); a negative index reads pixel 0, and in a
// one-pixel-wide image the up-right neighbour is the pixel above.
inline std::array<int, 8> referenceNeighbours(const PixelPlane& plane, long i) {
    const long w = plane.width;
    const long offsets[8] = {-2 * w, -w - 1, -w, w == 1 ? -1 : -w + 1, -4, -3, -2, -1};
    std::array<int, 8> neighbours{};
    for (size_t p = 0; p < 8; ++p) {
        const long at = i + offsets[p];
        neighbours[p] = plane.pixels[at < 0 ? 0 : size_t(at)];
    }
    return neighbours;
}

// A context: its length (2..7), then the values of its positions.
inline std::vector<int> referenceContext(int length, const std::array<int, 8>& neighbours) {
    static const std::vector<size_t> positions[8] = {
        {}, {}, {7}, {7, 2}, {7, 2, 6}, {7, 2, 6, 1, 3}, {7, 2, 6, 1, 3, 0}, {7, 2, 6, 1, 3, 0, 4, 5},
    };
    std::vector<int> context{length};
    for (size_t p : positions[length]) context.push_back(neighbours[p]);
    return context;
}

// A node of the general store: the pixel whose update needs it, its context
// length and how many colours its context had before (-1: the context's own).
struct ContextNode {
    long pixel;
    int length;
    int coloursBefore;
    bool operator==(const ContextNode&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ContextNode& n) {
    return out << "pixel " << n.pixel << ", length " << n.length << ", colours before " << n.coloursBefore;
}

// The general store: one node per context and one per (context, colour) pair,
// counted when an update first meets them, lengths 2..7 in turn, the context
// before its colour.
inline std::vector<ContextNode> referenceContextNodes(const PixelPlane& plane) {
    std::map<std::vector<int>, std::set<int>> coloursOf;
    std::vector<ContextNode> nodes;
    for (long i = 0; i < long(plane.pixels.size()); ++i) {
        const std::array<int, 8> neighbours = referenceNeighbours(plane, i);
        const int colour = plane.pixels[size_t(i)];
        for (int length = 2; length <= 7; ++length) {
            auto [found, isNew] = coloursOf.try_emplace(referenceContext(length, neighbours));
            if (isNew) nodes.push_back({i, length, -1});
            if (found->second.insert(colour).second) nodes.push_back({i, length, int(found->second.size()) - 1});
        }
    }
    return nodes;
}

// The sixteen-colour store: one node per context, inserted when a gather
// first reaches it, before the pixel is decoded. The first pixel is gathered
// twice: with every neighbour 0 (nothing is decoded yet), then with every
// neighbour its own colour. Returns the pixel of each node in order.
inline std::vector<long> referenceSixteenNodes(const PixelPlane& plane) {
    std::set<std::vector<int>> contexts;
    std::vector<long> nodes;
    const auto gather = [&](long i, const std::array<int, 8>& neighbours) {
        for (int length = 7; length >= 2; --length) {
            if (contexts.insert(referenceContext(length, neighbours)).second) nodes.push_back(i);
        }
    };
    for (long i = 0; i < long(plane.pixels.size()); ++i) {
        if (i == 0) {
            gather(0, std::array<int, 8>{});
            std::array<int, 8> own;
            own.fill(plane.pixels[0]);
            gather(0, own);
        } else {
            gather(i, referenceNeighbours(plane, i));
        }
    }
    return nodes;
}

}  // namespace tesmar::testing
