// Counts of how often each colour followed each context of lengths 2..7.
//
// Each context length has its own open-addressing table of contexts. A context
// holds its occurrence count and its colour counts, in one of two forms: a
// short list of (colour, count) entries while it has seen few colours, and a
// dense block of all colours' counts once it has seen more (the few contexts
// that most pixels hit see many colours, and a dense block answers counts and
// running sums without walking a list). The key of a context is its eight
// neighbourhood bytes with the positions outside the context set to 0 (the
// table separates the lengths). The store counts nodes as one per context and
// one per (context, colour) pair, whatever their form, and fails with Problem::outOfHashSpace when the
// 67,108,865th node is needed; that limit is part of the tool's documented behaviour.
//
// A list runs in descending order of count, colours of equal count in the
// order they reached it. Length-7 contexts track their best colour, the colour
// that first reached the highest count: the head of such a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "layout/compress_options.h"

namespace tesmar {

// Every count stays below 2^24 (an image has fewer than 2^24 pixels), which
// leaves the top byte of a count word free for a colour.
inline constexpr uint32_t countMask = 0xFFFFFFu;

// One (colour, count) entry of a context's list.
struct ColourEntry {
    uint32_t countAndColour;  // count in bits 0..23, colour in bits 24..31
    uint32_t next;            // index of the next entry of the list, or noEntry

    uint32_t count() const { return countAndColour & countMask; }
    int colour() const { return int(countAndColour >> 24); }
};

inline constexpr uint32_t noEntry = 0xFFFFFFFFu;
// A colour set reference other than noEntry with this bit set names a dense
// block, else a list (entries stay below 2^26, dense blocks below 2^25).
inline constexpr uint32_t denseFlag = 0x80000000u;
inline bool isDense(uint32_t colours) { return colours != noEntry && (colours & denseFlag) != 0; }

struct ContextSlot {
    uint64_t key;           // the context's neighbourhood bytes, others 0
    uint32_t countAndBest;  // occurrences in bits 0..23 (0: empty slot); length 7: best colour in bits 24..31
    uint32_t colours;       // list head (noEntry when empty) or denseFlag | dense block

    uint32_t count() const { return countAndBest & countMask; }
    int bestColour() const { return int(countAndBest >> 24); }
};

// Layout of a dense block (also used for the order-0 counts), in 32-bit words:
// counts of colours 0..C-1; for C = 256 then the sums of the sixteen groups of
// sixteen colours and a word holding the lowest colour with the highest count.
// Sixteen-colour blocks are exactly one 64-byte line.
struct DenseLayout {
    int colours;
    static constexpr int groupSize = 16;
    bool grouped() const { return colours > 16; }
    size_t groupsOffset() const { return size_t(colours); }
    size_t leaderOffset() const { return size_t(colours) + 16; }
    size_t words() const { return grouped() ? size_t(colours) + 32 : size_t(colours); }
};

class ContextTable {
public:
    ContextTable();
    // Keys of short contexts differ only in their high bytes, so every bit of
    // the key must reach the low bits that pick the slot (a full 64-bit mix).
    static size_t hashOf(uint64_t key) {
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDull;
        key ^= key >> 33;
        key *= 0xC4CEB9FE1A85EC53ull;
        return size_t(key ^ (key >> 33));
    }
    // The context of this key (hash = hashOf(key)), or null when it has not occurred.
    const ContextSlot* find(uint64_t key, size_t hash) const {
        for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const ContextSlot& slot = slots_[i];
            if (slot.countAndBest == 0) return nullptr;
            if (slot.key == key) return &slot;
        }
    }
    // A hint that the key of this hash is about to be looked up.
    void prefetch(size_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
    // The context of this key; a new one has count 0 and is already counted
    // as in use (the caller raises its count at once). inserted tells which.
    // Inserting may move every slot of this table (not of the others).
    ContextSlot& findOrInsert(uint64_t key, bool& inserted);

private:
    void grow();

    std::vector<ContextSlot> slots_;  // power-of-two length, at most half full
    size_t mask_ = 0;
    size_t used_ = 0;
};

class ContextStore {
public:
    // colours: 16 or 256. nodeLimit is the documented 67,108,864; tests may lower it.
    explicit ContextStore(int colours, size_t nodeLimit = contextStoreNodeLimit);

    ContextTable& table(int length) { return tables_[length - 2]; }
    const ContextTable& table(int length) const { return tables_[length - 2]; }

    const ColourEntry& entry(uint32_t index) const {
        return entryBlocks_[index >> entryBlockBits][index & entryBlockMask];
    }
    ColourEntry& entry(uint32_t index) { return entryBlocks_[index >> entryBlockBits][index & entryBlockMask]; }

    const DenseLayout& layout() const { return layout_; }
    // Block of a reference with denseFlag set.
    uint32_t* dense(uint32_t colours) {
        return denseBlocks_[(colours & ~denseFlag) >> denseBlockBits].get() +
               ((colours & denseBlockMask) * layout_.words());
    }
    const uint32_t* dense(uint32_t colours) const {
        return denseBlocks_[(colours & ~denseFlag) >> denseBlockBits].get() +
               ((colours & denseBlockMask) * layout_.words());
    }

    // A new entry of count 0 for this colour, linked before next; counts a node.
    uint32_t newEntry(int colour, uint32_t next);
    // A new zeroed dense block, as a reference with denseFlag set. Not a node:
    // it takes over the colours of a list whose entries were counted already.
    uint32_t newDense();
    // Counts one more node (a new context or colour) against the limit.
    void countNode();

    size_t nodesInUse() const { return nodes_; }

private:
    static constexpr int entryBlockBits = 16;
    static constexpr uint32_t entryBlockMask = (1u << entryBlockBits) - 1;
    static constexpr int denseBlockBits = 8;
    static constexpr uint32_t denseBlockMask = (1u << denseBlockBits) - 1;

    DenseLayout layout_;
    ContextTable tables_[6];
    std::vector<std::unique_ptr<ColourEntry[]>> entryBlocks_;
    struct AlignedDelete {
        void operator()(uint32_t* p) const { ::operator delete[](p, std::align_val_t{64}); }
    };
    std::vector<std::unique_ptr<uint32_t[], AlignedDelete>> denseBlocks_;
    uint32_t entries_ = 0;
    uint32_t denseCount_ = 0;
    size_t nodes_ = 0;
    size_t nodeLimit_;
};

}  // namespace tesmar
