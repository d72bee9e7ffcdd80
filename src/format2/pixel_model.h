// The context-mixing model of format 2.0's pixels, shared by the encoder and
// the decoder: for each pixel, the decisions on the colour's path through the
// colour tree, each predicted as P(1) on 16 bits (docs/format-2.0.md).
//
// Use per pixel, in scan order: beginPixel(x, y); while (!pixelDone())
// { p = predict(); code the bit; update(bit); } then endPixel().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "format2/apm.h"
#include "format2/colour_tree.h"
#include "format2/fixed_point.h"
#include "format2/match_model.h"
#include "common/zeroed_memory.h"

namespace tesmar::format2 {

inline constexpr int contextCount = 18;
inline constexpr int inputCount = 48;  // 2 per context, 5 more, padded to a multiple of 8
inline constexpr int mixerSetCount = 5;

// One context's statistics for one pixel: up to 15 tree decisions (four
// levels of the tree below the bucket's first node) and the colour this
// context saw last with the length of its run. Two buckets share a 64-byte
// line, the two places a hash may live.
struct alignas(32) Bucket {
    uint16_t check;
    uint8_t last;
    uint8_t run;        // 0: nothing seen yet, else 1..255
    uint8_t state[15];  // bit histories (fixed_point.h), by place in the subtree
    uint8_t unused;
    uint32_t lastBits;  // bits 2k+1, 2k: the last two decisions seen at place k, newer low
    uint8_t unused2[8];
};
static_assert(sizeof(Bucket) == 32);

// The tile size the tile-position contexts use, each 1..256 (1: none).
struct TilePeriods {
    int x = 1;
    int y = 1;
};

class PixelModel {
public:
    // palette: 3 bytes (blue, green, red) per entry; tree built from it,
    // with two colours at least (one colour needs no model). Fails with Problem::storeOutOfMemory when the
    // tables cannot be had.
    PixelModel(int width, int height, const uint8_t* paletteBgr, const ColourTree& tree, TilePeriods periods);

    void beginPixel(int x, int y);
    bool pixelDone() const { return node_ < 0; }
    uint32_t predict();  // P(next bit = 1) on 16 bits, 1..65535
    void update(int bit);
    // Stores the pixel's colour (known once pixelDone()) and learns from it.
    void endPixel();

    const std::vector<uint8_t>& pixels() const { return pixels_; }

private:
    struct Table {
        Bucket* buckets = nullptr;
        int bits = 0;  // log2 of the number of lines (bucket pairs)
    };
    // A colour followed down the tree: while it lies below the current node,
    // its path gives the side it is on.
    struct Follower {
        uint32_t path = 0;
        bool below = false;
        int side(int depth) const { return below ? int(path >> (15 - depth)) & 1 : -1; }
        void follow(int depth, int bit) { below = below && side(depth) == bit; }
    };

    int pixelAt(int x, int y) const;  // 256 outside the image
    Follower followerOf(int colour) const;
    Bucket* find(int i, uint32_t hash);
    void enterSubtree(int subtree);

    const int width_;
    const TilePeriods periods_;
    const uint8_t* palette_;
    const ColourTree& tree_;
    std::vector<uint8_t> pixels_;
    int nodeCount_ = 0;
    int columns0_ = 1, columns1_ = 1, rows0_ = 1;

    std::unique_ptr<ZeroedMemory> tableMemory_;  // every context's table, one after the other
    std::array<Table, contextCount> tables_;
    std::array<uint32_t, contextCount> hash_{};
    std::array<Bucket*, contextCount> first_{};    // level-one buckets of this pixel
    std::array<Bucket*, contextCount> current_{};  // the buckets of the current node
    int foundCount_ = 0;

    // Adaptive maps.
    std::vector<Counter> stateMaps_;  // [context][state]
    std::vector<Counter> runMaps_;    // [context][min(run, 15)][min(depth, 7)]
    std::vector<Counter> order0_;     // [node]
    std::vector<Counter> nearMaps_;   // [node][near flag]
    // Indices, not pointers: the loops over the contexts then keep their
    // table bases in registers.
    std::array<uint32_t, contextCount> stateUsed_{};  // each context's counter in stateMaps_
    std::array<uint32_t, contextCount> runRow_{};     // first run counter of each context for this pixel
    std::array<uint32_t, contextCount> runPath_{};    // each context's run colour's path
    std::array<uint8_t, contextCount> runSide_{};     // the side each run colour lies on
    uint32_t runBelow_ = 0;                           // bit i: context i's run colour lies below the current node
    Counter* nearUsed_ = nullptr;

    // Mixers.
    alignas(16) std::array<int16_t, inputCount> inputs_{};
    std::vector<int16_t> weights_;                // layer one: every set's rows, inputCount each
    std::array<int, mixerSetCount> setBase_{};    // first weight of each set
    std::array<int, mixerSetCount> rowOffset_{};  // first weight of each set's chosen row
    std::array<int32_t, mixerSetCount> setP_{};
    alignas(16) std::array<int16_t, 8> layer2Inputs_{};
    std::vector<int16_t> finalWeights_;  // [node][8]
    int32_t mixP_ = 0;
    std::array<int32_t, 3> finalP_{};
    size_t finalRow2_ = 0, finalRow3_ = 0;
    uint32_t decisions_ = 0;  // coded so far, counted up to 65536
    Apm relationApm_, colourApm_, aboveApm_;

    // Match models: over the whole causal neighbourhood, and over the rows
    // above only (which still agree at a tile's left edge).
    MatchModel wideMatch_, aboveMatch_;

    // The pixel being coded.
    int x_ = 0, y_ = 0;
    int node_ = -1, local_ = 1, colour_ = 0;
    int w_ = 256, n_ = 256;
    std::array<Follower, 5> neighbours_{};  // W, N, NW, NE, NN
    int edges_ = 0;
    bool havePrediction_ = false;
    std::array<int, 3> prediction_{};
};

}  // namespace tesmar::format2
