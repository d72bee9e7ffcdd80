// The pixel statistics of the context model: order-0 counts plus the counts of
// the pixel's contexts of lengths 2..7 (statistics rows 0..6), gathered before
// a pixel is coded and updated after.
//
// Match depth n (0..7): the number of rows available. 0 before the first pixel
// of a pass; otherwise the largest k such that the contexts of lengths 2..k have
// all occurred (1 when the length-2 context has not).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format1/context_store.h"
#include "format1/neighbourhood.h"

namespace tesmar {

// The context bytes of each length, as a mask over the eight context bytes
// packed little-endian: length 2 holds position 7; 3 adds 2; 4 adds 6; 5 adds
// 1 and 3; 6 adds 0; 7 adds 4 and 5.
constexpr uint64_t contextByte(int position) { return 0xFFull << (8 * position); }
inline constexpr std::array<uint64_t, 8> contextMasks = {
    0,
    0,
    contextByte(7),
    contextByte(7) | contextByte(2),
    contextByte(7) | contextByte(2) | contextByte(6),
    contextByte(7) | contextByte(2) | contextByte(6) | contextByte(1) | contextByte(3),
    contextByte(7) | contextByte(2) | contextByte(6) | contextByte(1) | contextByte(3) | contextByte(0),
    ~0ull,
};

// What a gather found for one pixel; a view into the store, valid until the
// next update.
struct ContextMatch {
    int depth = 0;                            // n
    std::array<uint32_t, 7> totals;           // totals[k]: occurrences behind row k, k < n
    std::array<uint32_t, 7> heads;            // heads[k]: colour set of row k, 1 <= k < n
    std::array<const ContextSlot*, 7> slots;  // slots[k]: context of row k, 1 <= k < n
    int bestColour = 0;                       // n == 7: the length-7 context's tracked best
};

// Row counts below and at a colour's interval index.
struct IntervalCounts {
    uint32_t below;  // counts of the colours whose index is below the colour's
    uint32_t count;  // count of the colour itself
};

// What a context held before a pixel was counted after it.
// (Every field is set by the count; no initialisers, since the model pass
// sets up seven for every pixel.)
struct ContextBefore {
    bool occurred;    // the context had occurred before
    uint32_t total;   // its occurrences before
    uint32_t count;   // the colour's count before
    uint32_t leader;  // where asked for and occurred: its first colour of the largest count (lowest on ties), else 0
};

class ContextModel {
public:
    // colours: 16 or 256.
    explicit ContextModel(int colours, size_t nodeLimit = contextStoreNodeLimit);

    int colours() const { return colours_; }

    ContextMatch gatherStatistics(const Neighbourhood& k) const;
    // Counts colour after the contexts of k (bytes 0..7).
    void updateStatistics(const Neighbourhood& k, int colour);
    // The same, for the k that match was gathered with (nothing updated since):
    // the contexts the gather found are not looked up again. Returns what
    // countOf(match, r, colour) gave before the update, for rows r < match.depth
    // (the walks that count the colour find it anyway).
    std::array<uint32_t, 7> updateStatistics(const ContextMatch& match, const Neighbourhood& k, int colour);

    // k's context bytes 0..7 packed little-endian, and the key of its
    // context of a length (2..7) in that length's table: the bytes in the
    // context, the others 0. Inline: the model pass forms seven keys a pixel.
    static uint64_t packedContext(const Neighbourhood& k) {
        uint64_t key = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&key, k.data(), 8);
        } else {
            for (int i = 7; i >= 0; --i) key = key << 8 | k[size_t(i)];
        }
        return key;
    }
    static uint64_t contextKey(uint64_t packed, int length) { return packed & contextMasks[size_t(length)]; }
    // The model pass, some context lengths at a time: counts colour after
    // the contexts of lengths first..last (1 <= first <= last <= 7; length 1
    // is the order-0 counts) as updateStatistics counts it there, and tells in
    // before[length - first] what each held before. keys[length - first] is
    // the context's key and hashes[length - first] ContextTable::hashOf of it
    // (both unused for length 1). With leaders, a context's leader is read
    // where a pixel's depth may end: at length last, and wherever the next
    // length had not occurred.
    void countInContexts(int first, int last, const uint64_t* keys, const size_t* hashes, int colour, bool leaders,
                         ContextBefore* before);
    // A hint that k's contexts are about to be gathered.
    void prefetchContexts(const Neighbourhood& k) const;
    // A hint that the context of this length and key hash is about to be counted.
    void prefetchContext(int length, size_t hash) const { store_.table(length).prefetch(hash); }
    // The same for its colour set, once its slot is at hand.
    void prefetchContextColours(int length, uint64_t key, size_t hash) const {
        if (const ContextSlot* slot = store_.table(length).find(key, hash)) store_.prefetchColours(slot->colours);
    }

    // How often colour followed row k of the match.
    uint32_t countOf(const ContextMatch& match, int row, int colour) const;
    // The first colour with the largest count in row k (lowest colour on ties).
    int scanMostFrequent(const ContextMatch& match, int row) const;
    // The colour coded first in format 1.1: 0 for n = 0, the tracked best for
    // n = 7, else the scan of row n-1.
    int mostFrequentColour(const ContextMatch& match) const {
        if (match.depth == 0) return 0;
        if (match.depth == 7) return match.bestColour;
        return scanMostFrequent(match, match.depth - 1);
    }
    // Row k's counts at and below the interval index of colour, where colour p
    // takes index 0 and colour 0 index p (p = 0: plain order).
    IntervalCounts intervalCounts(const ContextMatch& match, int row, int colour, int p) const;
    // Row k in interval index order (colour p at index 0, colour 0 at index
    // p): the sums of the colours() / 16 groups of sixteen indices, and the
    // sixteen counts of group g.
    void indexGroupSums(const ContextMatch& match, int row, int p, uint32_t* sums) const;
    void indexGroupCounts(const ContextMatch& match, int row, int p, int group, uint32_t* counts) const;

    size_t nodesInUse() const { return store_.nodesInUse(); }

private:
    // Both return the colour's count before.
    uint32_t countColour(ContextSlot& slot, int length, int colour);
    // Counts colour in a list; false when the list is full and colour new:
    // the context has then become dense and the colour is not counted yet.
    bool countListed(ContextSlot& slot, int length, int colour, uint32_t& before);
    // The same for a colour not in the list (listed: the words in use) or the
    // first colour of a context.
    bool addListed(ContextSlot& slot, int length, int colour, int listed);
    void promote(ContextSlot& slot);
    const uint32_t* denseRow(const ContextMatch& match, int row) const;
    // The first colour of the largest count in a colour set that has one.
    int leaderOf(uint32_t colours) const;
    // visit(colour, count) for each colour of row k's list, in list order.
    template <class Visit>
    void forEachListed(const ContextMatch& match, int row, Visit visit) const {
        const uint32_t list = match.heads[size_t(row)];
        const uint32_t* words = store_.lists().words(list);
        for (int i = 0; i < listCapacity(list) && words[i] != 0; ++i) visit(wordColour(words[i]), wordCount(words[i]));
    }

    int colours_;
    int listLimit_;  // colours a context keeps in list form
    uint32_t order0Total_ = 0;
    std::vector<uint32_t> order0_;  // a dense block of the order-0 counts
    ContextStore store_;
};

// Interval index of a colour when colour p is moved to the front (format 1.1):
// p takes index 0 and 0 takes index p. Its own inverse.
inline int swappedIndex(int colour, int p) { return colour == p ? 0 : colour == 0 ? p : colour; }

}  // namespace tesmar
