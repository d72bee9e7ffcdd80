// What the frames model adds beyond contexts (docs/format-2.1.md, "Planes
// and the frames model"): five colours the earlier frames suggest for the
// pixel (the one shown there, the one the frame is drawn over, the frame's
// transparent index, an earlier frame's as stored, and that frame's nearby
// where its neighbours agree most with the pixel's), each offered to the
// mixer as the logit that the decision goes its way (a counter by what the
// neighbours kept and the node's depth), a weight set and an APM chosen by
// where those colours lie below the node and whether the neighbours kept
// the stored frame's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "format2/apm.h"
#include "format2/colour_tree.h"
#include "format2/fixed_point.h"

namespace tesmar::format2 {

// The suggestions for one pixel: colours 0..255, 256 for none.
struct FrameSuggestion {
    int shown = 256;        // the canvas there as the frame before left it
    int stored = 256;       // an earlier frame as stored there
    int under = 256;        // what the frame is drawn over (outside the rectangle: what the band holds)
    int transparent = 256;  // the frame's transparent index
    int local = 256;        // the stored frame nearby where its neighbours agree most
    int localRow = 0;       // 0..15: how many agree there, whether it moved
    bool outside = false;   // the band's pixel lies outside the frame's rectangle
    // Bits: 1 W, 2 N, 4 NW, 8 NE equal the shown canvas there; the same
    // for the under and the stored plane, and for the transparent index.
    int keptShown = 0;
    int keptUnder = 0;
    int keptStored = 0;
    int transparentAround = 0;
};

class FrameInputs {
public:
    static constexpr int count = 5;                        // mixer inputs
    static constexpr int setRows = 3 * 3 * 3 * 2 * 4 * 4;  // the weight set's rows
    static constexpr int apmRows = 3 * 3 * 2 * 4;          // the APM's rows per node

    explicit FrameInputs(int nodeCount)
        : shownMaps_(128 * 4),
          underMaps_(64 * 4),
          transparentMaps_(128 * 4),
          storedMaps_(128 * 4),
          localMaps_(32 * 4),
          apm_(apmRows * nodeCount),
          nodeCount_(nodeCount) {}

    // nodeCount: the colour tree's nodes (the APM has rows for each).
    // begin once per pixel, then per decision predict (x: count inputs),
    // refine, update.
    void begin(const FrameSuggestion& s) {
        s_ = s;
        const int out = s.outside ? 1 : 0;
        shownRow_ = (s.keptShown | out << 4 | (s.shown == s.under ? 1 : 0) << 5 | (s.shown == 256 ? 1 : 0) << 6) * 4;
        underRow_ = ((s.keptUnder & 3) | out << 2 | (s.under == s.shown ? 1 : 0) << 3 | (s.under == 256 ? 1 : 0) << 4 |
                     (s.keptShown & 1) << 5) *
                    4;
        transparentRow_ = (s.transparentAround | out << 4 | (s.shown == 256 ? 1 : 0) << 5 | (s.keptShown & 1) << 6) * 4;
        storedRow_ =
            (s.keptStored | out << 4 | (s.stored == s.shown ? 1 : 0) << 5 | (s.stored == s.transparent ? 1 : 0) << 6) *
            4;
        localRow_ = (s.localRow | (s.local == s.stored ? 1 : 0) << 4) * 4;
    }

    // Writes the four inputs (logits, -2047..2047) for node of depth (0..15)
    // and chooses the rows of the weight set and the APM.
    void predict(int16_t* x, const ColourTree& tree, int node, int depth) {
        const int d = depth < 3 ? depth : 3;
        const std::array<int, count> colours = {s_.shown, s_.under, s_.transparent, s_.stored, s_.local};
        const std::array<int, count> rows = {shownRow_, underRow_, transparentRow_, storedRow_, localRow_};
        std::array<Counter*, count> maps = {&shownMaps_[0], &underMaps_[0], &transparentMaps_[0], &storedMaps_[0],
                                            &localMaps_[0]};
        for (int i = 0; i < count; ++i) {
            side_[size_t(i)] = tree.side(node, colours[size_t(i)]);
            used_[size_t(i)] = nullptr;
            if (side_[size_t(i)] < 0) {
                x[i] = 0;
                continue;
            }
            used_[size_t(i)] = maps[size_t(i)] + rows[size_t(i)] + d;
            const int32_t st = stretch16(used_[size_t(i)]->p16());
            x[i] = int16_t(side_[size_t(i)] != 0 ? st : -st);
        }
        const int kept = (s_.keptStored & 3);
        row_ = ((((side_[0] + 1) * 3 + (side_[2] + 1)) * 3 + (side_[3] + 1)) * 2 + (s_.outside ? 1 : 0)) * 16 +
               kept * 4 + d;
        apmRow_ = (((side_[0] + 1) * 3 + (side_[3] + 1)) * 2 + (s_.outside ? 1 : 0)) * 4 + kept;
        node_ = node;
    }

    const FrameSuggestion& suggestion() const { return s_; }
    int setRow() const { return row_; }
    // The APM's P(1) on 16 bits for the mix's logit.
    uint32_t refine(int32_t logit) { return apm_.refine(logit, apmRow_ * nodeCount_ + node_); }

    void update(int bit, uint32_t limit, int apmRate) {
        for (int i = 0; i < count; ++i) {
            if (used_[size_t(i)] != nullptr) used_[size_t(i)]->update(bit == side_[size_t(i)] ? 1 : 0, limit);
        }
        apm_.update(bit, apmRate);
    }

private:
    std::vector<Counter> shownMaps_, underMaps_, transparentMaps_, storedMaps_, localMaps_;
    Apm apm_;
    int nodeCount_;
    FrameSuggestion s_;
    int shownRow_ = 0, underRow_ = 0, transparentRow_ = 0, storedRow_ = 0, localRow_ = 0;
    std::array<int, count> side_{};
    std::array<Counter*, count> used_{};
    int row_ = 0, apmRow_ = 0, node_ = 0;
};

}  // namespace tesmar::format2
