// Counts of how often each colour followed each context of lengths 2..7.
//
// Each context length has its own open-addressing table of contexts. A context
// holds its occurrence count and its colour counts, in one of two forms: a
// short list of (colour, count) words while it has seen few colours, and a
// dense block of all colours' counts once it has seen more (the few contexts
// that most pixels hit see many colours, and a dense block answers counts and
// running sums without walking a list). The key of a context is its eight
// neighbourhood bytes with the positions outside the context set to 0 (the
// table separates the lengths). The store counts nodes as one per context and
// one per (context, colour) pair, whatever their form, and fails with Problem::outOfHashSpace when the
// 67,108,865th node is needed; that limit is part of the tool's documented behaviour.
//
// A list is one block of 2, 4, 8 or 16 consecutive words (a 16-word block is
// one 64-byte line), moved to the next size as it fills: a pixel's walk of a
// list reads one or two cache lines instead of following links through the
// pool. The words in use come first, the rest are 0. They run in descending
// order of count; among colours of equal count the order is not kept, except
// that the head is the colour that first reached the highest count: the
// tracked best colour of a length-7 context.
//
// Memory: the tables and the list pools live in huge pages where the system
// offers them (every pixel reads them at random).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "common/zeroed_memory.h"
#include "layout/compress_options.h"

namespace tesmar {

// Every count stays below 2^24 (an image has fewer than 2^24 pixels), which
// leaves the top byte of a count word free for a colour.
inline constexpr uint32_t countMask = 0xFFFFFFu;

// A list word: count in bits 0..23 (at least 1), colour in bits 24..31; 0
// marks the end of the words in use.
inline uint32_t wordCount(uint32_t word) { return word & countMask; }
inline int wordColour(uint32_t word) { return int(word >> 24); }

// A context's colour set: noColours before its first colour, denseFlag | block
// for a dense block (below 2^25 of them), else a list: its size class (0..3,
// 2 << class words) in bits 28..29 and its block within the class below.
inline constexpr uint32_t noColours = 0xFFFFFFFFu;
inline constexpr uint32_t denseFlag = 0x80000000u;
inline bool isDense(uint32_t colours) { return colours != noColours && (colours & denseFlag) != 0; }
inline int listClass(uint32_t colours) { return int(colours >> 28); }
inline int listCapacity(uint32_t colours) { return 2 << listClass(colours); }

struct ContextSlot {
    uint64_t key;           // the context's neighbourhood bytes, others 0
    uint32_t countAndBest;  // occurrences in bits 0..23 (0: empty slot); length 7: best colour in bits 24..31
    uint32_t colours;       // see noColours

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
    ContextSlot& findOrInsert(uint64_t key, bool& inserted) { return findOrInsert(key, hashOf(key), inserted); }
    ContextSlot& findOrInsert(uint64_t key, size_t hash, bool& inserted) {
        size_t i = hash & mask_;
        for (;; i = (i + 1) & mask_) {
            ContextSlot& slot = slots_[i];
            if (slot.countAndBest == 0) break;
            if (slot.key == key) {
                inserted = false;
                return slot;
            }
        }
        inserted = true;
        return insert(i, key, hash);
    }

private:
    // Takes the key into empty slot i (found by probing from hash), growing first if needed.
    ContextSlot& insert(size_t i, uint64_t key, size_t hash);
    void grow();

    std::unique_ptr<ZeroedMemory> memory_;
    ContextSlot* slots_ = nullptr;  // power-of-two length, at most half full
    size_t mask_ = 0;
    size_t used_ = 0;
};

// The blocks of the colour lists, one pool per size class, each in chunks of
// 2 MiB; a block given back is handed out again before the pool grows.
class ListPool {
public:
    // A zeroed block of 2 << sizeClass words, as a list reference.
    uint32_t allocate(int sizeClass);
    void release(uint32_t list);

    uint32_t* words(uint32_t list) {
        const size_t offset = size_t(list & blockMask) << (listClass(list) + 1);
        return chunkWords_[listClass(list)][offset >> chunkBits] + (offset & chunkMask);
    }
    const uint32_t* words(uint32_t list) const { return const_cast<ListPool*>(this)->words(list); }

private:
    static constexpr uint32_t blockMask = (1u << 28) - 1;
    static constexpr int chunkBits = 19;  // words of a chunk: 2 MiB
    static constexpr size_t chunkMask = (size_t(1) << chunkBits) - 1;

    std::vector<std::unique_ptr<ZeroedMemory>> chunks_[4];
    // Each chunk's words, so that a list is found in one load from here:
    // every query of a row finds its list.
    std::vector<uint32_t*> chunkWords_[4];
    uint32_t blocks_[4] = {};  // handed out from the chunks so far
    uint32_t released_[4] = {noColours, noColours, noColours,
                             noColours};  // first block given back, linked through word 0
};

class ContextStore {
public:
    // colours: 16 or 256. nodeLimit is the documented 67,108,864; tests may lower it.
    explicit ContextStore(int colours, size_t nodeLimit = contextStoreNodeLimit);

    ContextTable& table(int length) { return tables_[length - 2]; }
    const ContextTable& table(int length) const { return tables_[length - 2]; }

    ListPool& lists() { return lists_; }
    const ListPool& lists() const { return lists_; }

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

    // A hint that a context's colours are about to be read: a list's block,
    // or a dense block's first line beyond the counts (group sums, leader).
    void prefetchColours(uint32_t colours) const {
        if (colours == noColours) return;
        if (isDense(colours))
            __builtin_prefetch(dense(colours) + (layout_.grouped() ? layout_.groupsOffset() : 0));
        else
            __builtin_prefetch(lists_.words(colours));
    }
    // A new zeroed dense block, as a reference with denseFlag set. Not a node:
    // it takes over the colours of a list whose entries were counted already.
    uint32_t newDense();
    // Counts one more node (a new context or colour) against the limit.
    void countNode();

    size_t nodesInUse() const { return nodes_; }

private:
    static constexpr int denseBlockBits = 8;
    static constexpr uint32_t denseBlockMask = (1u << denseBlockBits) - 1;

    DenseLayout layout_;
    ContextTable tables_[6];
    ListPool lists_;
    struct AlignedDelete {
        void operator()(uint32_t* p) const { ::operator delete[](p, std::align_val_t{64}); }
    };
    std::vector<std::unique_ptr<uint32_t[], AlignedDelete>> denseBlocks_;
    uint32_t denseCount_ = 0;
    size_t nodes_ = 0;
    size_t nodeLimit_;
};

}  // namespace tesmar
