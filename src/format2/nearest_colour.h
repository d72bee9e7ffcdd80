// The used colour nearest to a colour in RGB space, for the 2.1 model's
// colour-space contexts: a search over the colours the tree holds, its
// answers kept in a direct-mapped cache (the same predictions recur).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format2/colour_tree.h"
#include "format2/context_map.h"

namespace tesmar::format2 {

class NearestColour {
public:
    // palette: 3 bytes (blue, green, red) per entry, kept by the caller.
    NearestColour(const uint8_t* paletteBgr, const ColourTree& tree) : palette_(paletteBgr) {
        for (int c = 0; c < 256; ++c) {
            if (tree.colourDepth[size_t(c)] > 0) used_.push_back(uint8_t(c));
        }
    }

    // The used colour with the least squared distance to (blue, green, red),
    // each 0..255; the lowest index on a tie.
    int operator()(int blue, int green, int red) {
        const uint32_t key = uint32_t(blue | green << 8 | red << 16) + 1;
        const size_t slot = finishHash(key) >> (32 - cacheBits);
        if (key_[slot] == key) return colour_[slot];
        int best = 0, bestDistance = 1 << 30;
        for (uint8_t c : used_) {
            const int db = palette_[3 * c] - blue, dg = palette_[3 * c + 1] - green, dr = palette_[3 * c + 2] - red;
            const int d = db * db + dg * dg + dr * dr;
            if (d < bestDistance) {
                best = c;
                bestDistance = d;
            }
        }
        key_[slot] = key;
        colour_[slot] = uint8_t(best);
        return best;
    }

private:
    static constexpr int cacheBits = 15;
    const uint8_t* palette_;
    std::vector<uint8_t> used_;                                             // in index order
    std::vector<uint32_t> key_ = std::vector<uint32_t>(1 << cacheBits, 0);  // colour + 1, 0: empty
    std::vector<uint8_t> colour_ = std::vector<uint8_t>(1 << cacheBits, 0);
};

}  // namespace tesmar::format2
