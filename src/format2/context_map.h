// The hashed contexts of the 2.x pixel models: per context a table of
// buckets (bit histories along four tree levels, the colour last seen and its
// run), the state maps that turn a history into a probability, and the run
// maps. Each context offers two mixer inputs (inputsPerContext): its
// history's logit, and the logit that the decision follows the context's run
// colour, signed by the side that colour lies on (0 unless it lies below the
// current node). The model gives the context hashes; the map does the rest.
//
// Use per pixel: setContexts(h); lookUp(); then per decision at the tree
// node of depth d, slot s (0..14) in the current subtree: predict(x, s, d);
// code; update(bit, s, d); enterSubtree(k) after every fourth decision; at
// the end endPixel(colour).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zeroed_memory.h"
#include "format2/colour_tree.h"
#include "format2/fixed_point.h"

namespace tesmar::format2 {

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

// The finishing mix of every hash (mod 2^32).
inline uint32_t finishHash(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

template <int Count>
class ContextMap {
public:
    static constexpr int inputsPerContext = 2;
    static constexpr int inputs = inputsPerContext * Count;

    // pixels: the image's pixel count (>= 1), which sizes the tables;
    // small[i]: context i hashes one value and gets a smaller table. Fails
    // with Problem::storeOutOfMemory when the tables cannot be had.
    ContextMap(uint64_t pixels, const std::array<bool, Count>& small, const ColourTree& tree);

    // The pixel's context hashes (finished, any 32-bit values); the
    // buckets' lines are fetched ahead of lookUp.
    void setContexts(const std::array<uint32_t, Count>& hashes);
    // Finds (or claims) every context's bucket at the pixel's first node.
    void lookUp();
    // Whether context i's first bucket had seen a decision before this pixel.
    bool seen(int i) const { return first_[size_t(i)]->state[0] != 0; }

    // Writes the inputs x[0 .. inputs) for the decision at slot (0..14) of
    // a node of depth nodeDepth (0..15).
    void predict(int16_t* x, int slot, int nodeDepth);
    void update(int bit, int slot, int nodeDepth);
    // After the fourth decision of a subtree: subtree (0..15) is where the
    // path left it; every context's hash moves on to the next subtree.
    void enterSubtree(int subtree);
    void endPixel(int colour);

private:
    struct Table {
        Bucket* buckets = nullptr;
        int bits = 0;  // log2 of the number of lines (bucket pairs)
    };
    Bucket* find(int i, uint32_t hash);

    const ColourTree& tree_;
    std::unique_ptr<ZeroedMemory> memory_;  // every context's table, one after the other
    std::array<Table, Count> tables_;
    std::array<uint32_t, Count> hash_{};
    std::array<Bucket*, Count> first_{};    // level-one buckets of this pixel
    std::array<Bucket*, Count> current_{};  // the buckets of the current node

    std::vector<Counter> stateMaps_;  // [context][state][last two bits]
    std::vector<Counter> runMaps_;    // [context][run bucket][min(depth, 7)]
    // Indices, not pointers: the loops over the contexts then keep their
    // table bases in registers.
    std::array<uint32_t, Count> stateUsed_{};  // each context's counter in stateMaps_
    std::array<uint32_t, Count> runRow_{};     // first run counter of each context for this pixel
    std::array<uint32_t, Count> runPath_{};    // each context's run colour's path
    std::array<int16_t, Count> runSide_{};     // the side each run colour lies on
    uint64_t runBelow_ = 0;                    // bit i: context i's run colour lies below the current node
    std::array<int16_t, Count> runMask_{};     // runBelow_'s bits as -1 (below) or 0
    static_assert(Count <= 64, "runBelow_ holds one bit per context");
};

namespace contextMapDetail {

// Run lengths 0..15 as they are, then 16: 16..31, 17: 32..63, 18: 64..127, 19: 128 and more.
inline uint32_t runBucket(int run) {
    if (run < 16) return uint32_t(run);
    if (run < 32) return 16;
    if (run < 64) return 17;
    return run < 128 ? 18 : 19;
}

// A place's history and last two bits as predict indexes the state map
// (history * 4 + the two bits), and [that * 2 + bit]: the same after bit.
struct AfterBitTable {
    std::array<uint16_t, 2048> value{};
    constexpr AfterBitTable() {
        for (int s = 0; s < 256; ++s) {
            for (int two = 0; two < 4; ++two) {
                for (int bit = 0; bit < 2; ++bit) {
                    const int history = historyTable.next[size_t(s)][size_t(bit)];
                    value[size_t((s * 4 + two) * 2 + bit)] = uint16_t(history * 4 + (((two << 1) & 2) | bit));
                }
            }
        }
    }
};
inline constexpr AfterBitTable afterBit{};

inline constexpr uint32_t runLimit = 127;
inline constexpr uint32_t stateLimit = 1023;

}  // namespace contextMapDetail

template <int Count>
ContextMap<Count>::ContextMap(uint64_t pixels, const std::array<bool, Count>& small, const ColourTree& tree)
    : tree_(tree) {
    const int wanted = ceilLog2(pixels) - 1;
    size_t lines = 0;
    for (int i = 0; i < Count; ++i) {
        tables_[size_t(i)].bits = std::clamp(wanted, 10, small[size_t(i)] ? 13 : 16);
        lines += size_t(1) << tables_[size_t(i)].bits;
    }
    memory_ = std::make_unique<ZeroedMemory>(lines * 2 * sizeof(Bucket));
    Bucket* next = reinterpret_cast<Bucket*>(memory_->data());
    for (Table& t : tables_) {
        t.buckets = next;
        next += size_t(2) << t.bits;
    }
    stateMaps_.resize(size_t(Count) * 1024);
    for (size_t i = 0; i < stateMaps_.size(); ++i) stateMaps_[i].value = historyPrior(int((i >> 2) % 256));
    runMaps_.resize(size_t(Count) * 20 * 8);
}

// The bucket for hash in context i's table: the line = top bits of the hash,
// check = its low 16 bits. When neither bucket of the line has the check, the
// one whose first history has seen fewer bits (the second on a tie) is
// cleared for it.
template <int Count>
inline Bucket* ContextMap<Count>::find(int i, uint32_t hash) {
    const Table& t = tables_[size_t(i)];
    Bucket* line = &t.buckets[size_t(hash >> (32 - t.bits)) * 2];
    const uint16_t check = uint16_t(hash & 0xFFFF);
    if (line[0].check == check) return &line[0];
    if (line[1].check == check) return &line[1];
    const auto seenBits = [](const Bucket& b) { return (b.state[0] & 15) + (b.state[0] >> 4); };
    Bucket* b = seenBits(line[0]) < seenBits(line[1]) ? &line[0] : &line[1];
    std::memset(static_cast<void*>(b), 0, sizeof(Bucket));
    b->check = check;
    return b;
}

template <int Count>
inline void ContextMap<Count>::setContexts(const std::array<uint32_t, Count>& hashes) {
    hash_ = hashes;
#pragma GCC unroll 64
    for (int i = 0; i < Count; ++i) {
        const Table& t = tables_[size_t(i)];
        __builtin_prefetch(&t.buckets[size_t(hash_[size_t(i)] >> (32 - t.bits)) * 2]);
    }
}

template <int Count>
inline void ContextMap<Count>::lookUp() {
    runBelow_ = 0;
#pragma GCC unroll 64
    for (int i = 0; i < Count; ++i) {
        Bucket* b = find(i, hash_[size_t(i)]);
        first_[size_t(i)] = current_[size_t(i)] = b;
        // The run colour counts while it is a used colour below the node.
        const bool below = b->run != 0 && tree_.colourDepth[b->last] > 0;
        runPath_[size_t(i)] = below ? tree_.colourPath[b->last] : 0;
        runBelow_ |= uint64_t(below ? 1 : 0) << i;
        runMask_[size_t(i)] = int16_t(below ? -1 : 0);
        runRow_[size_t(i)] = (uint32_t(i) * 20 + contextMapDetail::runBucket(b->run)) * 8;
    }
}

template <int Count>
inline void ContextMap<Count>::enterSubtree(int subtree) {
#pragma GCC unroll 64
    for (int i = 0; i < Count; ++i) {
        const uint32_t h = finishHash(hash_[size_t(i)] + uint32_t(subtree + 1) * 0x9E3779B9u);
        hash_[size_t(i)] = h;
        const Table& t = tables_[size_t(i)];
        __builtin_prefetch(&t.buckets[size_t(h >> (32 - t.bits)) * 2]);
    }
#pragma GCC unroll 64
    for (int i = 0; i < Count; ++i) current_[size_t(i)] = find(i, hash_[size_t(i)]);
}

template <int Count>
inline void ContextMap<Count>::predict(int16_t* x, int slot, int nodeDepth) {
    const Counter* stateMaps = stateMaps_.data();
    const Counter* runMaps = runMaps_.data();
    const int shift = 2 * slot, pathShift = 15 - nodeDepth;
    const uint32_t depth = uint32_t(std::min(nodeDepth, 7));
    // The table lookups first, then the signs and the interleaving in a
    // loop of plain array arithmetic the compiler vectorises.
    alignas(16) std::array<int16_t, Count> history, run;
#pragma GCC unroll 64
    for (int i = 0; i < Count; ++i) {
        const Bucket* cb = current_[size_t(i)];
        const uint32_t state = uint32_t(i) * 1024 + uint32_t(cb->state[slot]) * 4 + ((cb->lastBits >> shift) & 3);
        stateUsed_[size_t(i)] = state;
        history[size_t(i)] = int16_t(stretch16(stateMaps[state].p16()));
        run[size_t(i)] = int16_t(stretch16(runMaps[runRow_[size_t(i)] + depth].p16()));
    }
    // The run input: 0 unless the run colour lies below this node, negated
    // when it lies on side 0 ((r ^ -1) + 1 = -r).
    for (int i = 0; i < Count; ++i) {
        const int16_t side = int16_t((runPath_[size_t(i)] >> pathShift) & 1);
        runSide_[size_t(i)] = side;
        const int16_t negate = int16_t(side - 1);
        x[2 * i] = history[size_t(i)];
        x[2 * i + 1] = int16_t(((run[size_t(i)] ^ negate) - negate) & runMask_[size_t(i)]);
    }
}

template <int Count>
inline void ContextMap<Count>::update(int bit, int slot, int nodeDepth) {
    Counter* stateMaps = stateMaps_.data();
    const int shift = 2 * slot;
    const uint16_t* after = contextMapDetail::afterBit.value.data() + bit;
#pragma GCC unroll 64
    for (int i = 0; i < Count; ++i) {
        const uint32_t used = stateUsed_[size_t(i)];
        stateMaps[used].update(bit, contextMapDetail::stateLimit);
        const uint32_t next = after[(used & 1023) * 2];
        Bucket* b = current_[size_t(i)];
        b->state[slot] = uint8_t(next >> 2);
        b->lastBits ^= ((next ^ used) & 3) << shift;
    }
    // The run counters of the contexts whose run colour lies below the node;
    // those whose colour goes the other way no longer do.
    Counter* runMaps = runMaps_.data();
    const uint32_t depth = uint32_t(std::min(nodeDepth, 7));
    uint64_t below = runBelow_;
    for (uint64_t left = below; left != 0; left &= left - 1) {
        const int i = __builtin_ctzll(left);
        const bool agrees = runSide_[size_t(i)] == bit;
        runMaps[runRow_[size_t(i)] + depth].update(agrees ? 1 : 0, contextMapDetail::runLimit);
        if (!agrees) {
            below &= ~(uint64_t(1) << i);
            runMask_[size_t(i)] = 0;
        }
    }
    runBelow_ = below;
}

template <int Count>
inline void ContextMap<Count>::endPixel(int colour) {
#pragma GCC unroll 64
    for (int i = 0; i < Count; ++i) {
        Bucket* b = first_[size_t(i)];
        if (b->run != 0 && b->last == colour) {
            if (b->run < 255) ++b->run;
        } else {
            b->last = uint8_t(colour);
            b->run = 1;
        }
    }
}

}  // namespace tesmar::format2
