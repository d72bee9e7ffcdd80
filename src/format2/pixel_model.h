// The context-mixing models of the 2.x pixels, shared by the encoder and the
// decoder: for each pixel, the decisions on the colour's path through the
// colour tree, each predicted as P(1) on 16 bits (docs/format-2.0.md,
// docs/format-2.1.md). One template serves every 2.x version; a design
// names what a version's model holds.
//
// Use per pixel, in scan order: beginPixel(x, y); while (!pixelDone())
// { p = predict(); code the bit; update(bit); } then endPixel().
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "format2/apm.h"
#include "format2/colour_tree.h"
#include "format2/context_map.h"
#include "format2/fixed_point.h"
#include "format2/frame_inputs.h"
#include "format2/match_model.h"
#include "format2/nearest_colour.h"

namespace tesmar::format2 {

// Format 2.0's model: 18 hashed contexts, order 0, the near-mean counter,
// two match models and the bias.
struct Design20 {
    static constexpr bool extended = false;
    static constexpr bool frames = false;
    static constexpr int directInputs = 5;
    static constexpr int mixerSets = 5;
    static constexpr std::array<int, mixerSets> setRows = {8 * 4, 243, 32 * 8, 5 * 3 * 8, 256};
    static constexpr int contexts = 18;
    // Contexts of one value get small tables.
    static constexpr std::array<bool, contexts> small = {true,  true,  false, false, false, false, false, false, false,
                                                         false, false, true,  false, false, false, false, true,  false};
};

// Format 2.1's model (docs/format-2.1.md): 2.0's, six contexts on the
// palette indices' arithmetic (18..20, 23..25), two in colour space (21, 22:
// the used colours nearest to predictions), three on the pixels whole tiles
// left and up (26..28), three along diagonals (29..31), the row and short
// match models,
// two weight sets by the image region, a fourth APM; the body adds the
// choice of the tree's order.
struct Design21 {
    static constexpr bool extended = true;
    static constexpr bool frames = false;
    static constexpr int directInputs = 7;  // 2.0's, the row match and the short match
    static constexpr int mixerSets = 7;     // 2.0's and two by the region of the image
    static constexpr std::array<int, mixerSets> setRows = {8 * 4, 243, 32 * 8, 5 * 3 * 8, 256, 64, 256};
    static constexpr int contexts = 32;
    static constexpr std::array<bool, contexts> small = {
        true, true,  false, false, false, false, false, false, false, false, false, true,  false, false, false, false,
        true, false, true,  true,  true,  true,  false, true,  true,  true,  false, false, false, false, false, false};
};

// Format 2.1's model for the frames after the first: 2.1's, then five
// contexts on the frames before (numbered from Design21::contexts;
// FrameReference), the inputs, weight set and APM of FrameInputs; contexts
// 26 and 27 look up to the frames before, the grid and regions are a band's.
struct Design21Frames {
    static constexpr bool extended = true;
    static constexpr bool frames = true;
    static constexpr int directInputs = Design21::directInputs + FrameInputs::count;
    static constexpr int mixerSets = Design21::mixerSets + 1;
    static constexpr std::array<int, mixerSets> setRows = [] {
        std::array<int, mixerSets> rows{};
        for (int k = 0; k < Design21::mixerSets; ++k) rows[size_t(k)] = Design21::setRows[size_t(k)];
        rows[Design21::mixerSets] = FrameInputs::setRows;
        return rows;
    }();
    static constexpr int contexts = Design21::contexts + 5;
    // 2.1's flags, then the five on the frame before (wide tables).
    static constexpr std::array<bool, contexts> small = [] {
        std::array<bool, contexts> flags{};
        for (int k = 0; k < Design21::contexts; ++k) flags[k] = Design21::small[k];
        return flags;
    }();
};

// One frame's place in a plane of frames: its rectangle and transparent
// index (-1 none).
struct FrameBand {
    int left = 0, top = 0, width = 0, height = 0;
    int transparent = -1;
};

// What the earlier frames leave where a frame is drawn, as the frame's own
// width x height planes (values 0..255 palette indices, 256 where nothing is
// drawn yet): shown is the canvas as the frame before left it on screen,
// under is what the frame is drawn over (after that frame's disposal).
struct FrameReference {
    const uint16_t* shown = nullptr;
    const uint16_t* under = nullptr;
    const uint16_t* stored = nullptr;  // an earlier frame as stored, its transparent index the frame's
    // The plane's rows in bands of bandHeight, band k holding a frame with
    // bands[k]'s rectangle (in the band's coordinates) and transparent index.
    const FrameBand* bands = nullptr;
    int bandHeight = 1;
};

// The tile size the tile-position contexts use, each 1..256 (1: none).
struct TilePeriods {
    int x = 1;
    int y = 1;
};

template <class Design>
class PixelModel {
public:
    static constexpr int contextCount = Design::contexts;
    static constexpr int mixerSetCount = Design::mixerSets;
    // The context map's inputs and the direct ones, padded to a multiple of 8 (2.0: 48).
    static constexpr int inputCount = (ContextMap<contextCount>::inputs + Design::directInputs + 7) / 8 * 8;

    // palette: 3 bytes (blue, green, red) per entry; tree built from it,
    // with two colours at least (one colour needs no model). Throws std::bad_alloc when the
    // tables cannot be had.
    PixelModel(int width, int height, const uint8_t* paletteBgr, const ColourTree& tree, TilePeriods periods);
    // Design21Frames only: reference planes of width x height each, kept by the caller.
    // The regions of the image are then those of a band.
    void setReference(FrameReference reference);

    void beginPixel(int x, int y);
    // Design21Frames: true at once for a pixel known without a decision.
    bool pixelDone() const { return node_ < 0; }
    uint32_t predict();  // P(next bit = 1) on 16 bits, 1..65535
    void update(int bit);
    // Stores the pixel's colour (known once pixelDone()) and learns from it.
    void endPixel();

    const std::vector<uint8_t>& pixels() const { return pixels_; }

private:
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

    const int width_;
    const TilePeriods periods_;
    const uint8_t* palette_;
    const ColourTree& tree_;
    std::vector<uint8_t> pixels_;
    int nodeCount_ = 0;
    int columns0_ = 1, columns1_ = 1, rows0_ = 1;

    ContextMap<contextCount> contexts_;
    int foundCount_ = 0;

    // Adaptive maps.
    std::vector<Counter> order0_;    // [node]
    std::vector<Counter> nearMaps_;  // [node][near flag]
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

    // What 2.1 adds beyond contexts: match models along the row (repeated
    // strings) and over a short neighbourhood, the colour-space search, and
    // the map by W and N.
    struct Extension {
        Extension(int tableBits, const uint8_t* paletteBgr, const ColourTree& tree)
            : rowMatch(tableBits),
              shortMatch(tableBits),
              nearest(paletteBgr, tree),
              pairApm(1 << 16),
              regionApm(64 * int(tree.nodes.size())) {}
        MatchModel rowMatch, shortMatch;
        NearestColour nearest;
        Apm pairApm;            // by W, N and the node, hashed to 16 bits
        uint32_t pairHash = 0;  // the pixel's hash of W and N
        int region = 0, fineRegion = 0;
        Apm regionApm;
        size_t finalRow4 = 0;  // layer two's fourth row, by the 8 x 8 region and the depth
        int32_t finalP4 = 0;
    };
    struct NoExtension {
        NoExtension(int, const uint8_t*, const ColourTree&) {}
    };
    std::conditional_t<Design::extended, Extension, NoExtension> more_;

    FrameReference reference_;
    int referenceAt(const uint16_t* plane, int x, int y) const;  // 256 outside
    struct NoFrameInputs {
        explicit NoFrameInputs(int) {}
    };
    std::conditional_t<Design::frames, FrameInputs, NoFrameInputs> frameInputs_;

    // The pixel being coded.
    int x_ = 0, y_ = 0;
    int node_ = -1, local_ = 1, colour_ = 0;
    int w_ = 256, n_ = 256;
    std::array<Follower, 5> neighbours_{};  // W, N, NW, NE, NN
    int edges_ = 0;
    bool havePrediction_ = false;
    std::array<int, 3> prediction_{};
};

using PixelModel20 = PixelModel<Design20>;
using PixelModel21 = PixelModel<Design21>;
using PixelModel21Frames = PixelModel<Design21Frames>;

}  // namespace tesmar::format2
