// Counts of how often each colour followed each context of lengths 2..7.
//
// Each context length has its own open-addressing table of contexts; a
// context holds its occurrence count and a list of (colour, count) entries.
// The key of a context is its eight neighbourhood bytes with the positions
// outside the context set to 0 (the table separates the lengths). The store
// counts nodes as one per context and one per (context, colour) pair and
// fails with "out of hash space.\n" (code 8) when the 67,108,865th node is
// needed; that limit is part of the tool's documented behaviour.
//
// In a length-7 context the colour list starts with the tracked best colour:
// the colour that first reached the highest count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tesmar {

inline constexpr size_t contextStoreNodeLimit = 67108864;

// One (colour, count) entry of a context's list. count < 2^24 always (an image
// has at most 4095 x 4095 pixels), so colour and count share one word.
struct ColourEntry {
    uint32_t countAndColour;  // count in bits 0..23, colour in bits 24..31
    uint32_t next;            // index of the next entry of the list, or noEntry

    uint32_t count() const { return countAndColour & 0xFFFFFFu; }
    int colour() const { return int(countAndColour >> 24); }
};

inline constexpr uint32_t noEntry = 0xFFFFFFFFu;

struct ContextSlot {
    uint64_t key;     // the context's neighbourhood bytes, others 0
    uint32_t count;   // occurrences; 0 marks an empty slot
    uint32_t head;    // first colour entry, or noEntry
};

class ContextTable {
public:
    ContextTable();
    // The context of this key, or null when it has not occurred.
    const ContextSlot* find(uint64_t key) const {
        size_t mask = slots_.size() - 1;
        for (size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
            const ContextSlot& slot = slots_[i];
            if (slot.count == 0) return nullptr;
            if (slot.key == key) return &slot;
        }
    }
    // The context of this key; a new one has count 0 and is already counted
    // as in use (the caller raises its count at once). inserted tells which.
    ContextSlot& findOrInsert(uint64_t key, bool& inserted);
    size_t size() const { return used_; }

private:
    static size_t hashOf(uint64_t key) {
        key *= 0x9E3779B97F4A7C15ull;
        return size_t(key ^ (key >> 29));
    }
    void grow();

    std::vector<ContextSlot> slots_;  // power-of-two length, at most half full
    size_t used_ = 0;
};

class ContextStore {
public:
    // nodeLimit is the documented 67,108,864; tests may lower it.
    explicit ContextStore(size_t nodeLimit = contextStoreNodeLimit);

    ContextTable& table(int length) { return tables_[length - 2]; }
    const ContextTable& table(int length) const { return tables_[length - 2]; }

    const ColourEntry& entry(uint32_t index) const { return blocks_[index >> blockBits][index & blockMask]; }
    ColourEntry& entry(uint32_t index) { return blocks_[index >> blockBits][index & blockMask]; }

    // A new entry of count 0 for this colour, linked before next.
    uint32_t newEntry(int colour, uint32_t next);
    // Counts one more node (a new context) against the limit.
    void countNode();

    size_t nodesInUse() const { return nodes_; }

private:
    static constexpr int blockBits = 16;
    static constexpr uint32_t blockMask = (1u << blockBits) - 1;

    ContextTable tables_[6];
    std::vector<std::unique_ptr<ColourEntry[]>> blocks_;
    uint32_t entries_ = 0;
    size_t nodes_ = 0;
    size_t nodeLimit_;
};

}  // namespace tesmar
