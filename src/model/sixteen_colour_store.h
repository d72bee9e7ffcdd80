// Counts for the dedicated sixteen-colour decoders: one node per context of
// lengths 2..7 holding the counts of all sixteen colours, linked to the node
// of the next shorter context, so that one lookup gives a pixel's whole
// statistics.
//
// Layout. A node is 32 bytes: key, shorter-context link, total, low total
// with the tracked best colour, and the counts. Counts are bytes while the
// total is below 256 and afterwards sixteen 32-bit counts in a record of
// their own (most contexts of a picture occur fewer than 16 times, so this
// keeps the store smaller than the general one). A length-7 node also keeps
// the links of its whole chain (lengths 5..2 besides its own link to length
// 6): links depend only on the keys, so the copy never goes stale, and the
// nodes of a pixel that has occurred can be fetched at once instead of one
// after the other. Nodes of length 7 and of lengths 2..6 come from two
// pools; each length has an open-addressing table of node indexes.
//
// A key holds the neighbourhood byte of each position of the context as a
// 4-bit field (position i in bits 4i..4i+3) and 0 elsewhere; since the tables
// keep the lengths apart, this identifies a context exactly as the bytes
// with 255 at the outside positions would.
//
// Limits: at most 16,777,216 nodes; the next one throws
// SixteenStoreExhausted ("out of hash space.\n", code 8). A block of nodes or
// of count records that cannot be allocated fails with "out of memory.\n"
// (code 8), a table with "out of memory.\n" (code 4).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/failure.h"
#include "model/pixel_plane.h"

namespace tesmar {

inline constexpr size_t sixteenColourNodeLimit = 16777216;

// The store has no room for another node. A Failure like any other, unless a
// decoder catches it to fall back to the general path.
struct SixteenStoreExhausted : Failure {
    SixteenStoreExhausted();
};

struct SixteenNode {
    uint32_t key;             // see the file comment
    uint32_t shorter;         // 1 + index of the next shorter context's node; 0 until linked
    uint32_t total;           // occurrences, below 2^24
    uint32_t lowTotal : 24;   // occurrences of colours 0..7
    uint32_t best : 8;        // length 7 only: the colour that first reached the highest count
    uint8_t counts[16];       // per colour while total < 256; then bytes 0..3 index its wide record
};
static_assert(sizeof(SixteenNode) == 32);

// A length-7 node and, once linked, 1 + the indexes of the nodes of lengths
// 5, 4, 3 and 2 of its chain.
struct LongSixteenNode {
    SixteenNode node;
    uint32_t chain[4];
};
static_assert(sizeof(LongSixteenNode) == 48);

// Neighbourhood bytes 0..7 as a length-7 key.
inline uint32_t sixteenContextKey(const Neighbourhood& k) {
    uint32_t key = 0;
    for (int i = 7; i >= 0; --i) key = key << 4 | k[size_t(i)];
    return key;
}

// The key bits of each context length, in the growth order: length 2 holds
// position 7; 3 adds 2; 4 adds 6; 5 adds 1 and 3; 6 adds 0; 7 adds 4 and 5.
inline constexpr uint32_t sixteenKeyMask[8] = {
    0, 0, 0xF0000000u, 0xF0000F00u, 0xFF000F00u, 0xFF00FFF0u, 0xFF00FFFFu, 0xFFFFFFFFu,
};

// A pixel's statistics as nodes: nodes[k] is the node of context length k
// (1..7; nodes[1] the order-0 node), depth the match depth n (0..7).
struct SixteenChain {
    int depth = 0;
    std::array<SixteenNode*, 8> nodes{};
};

class SixteenColourStore {
public:
    // nodeLimit is the documented 16,777,216; tests may lower it.
    explicit SixteenColourStore(size_t nodeLimit = sixteenColourNodeLimit);
    SixteenColourStore(const SixteenColourStore&) = delete;
    SixteenColourStore& operator=(const SixteenColourStore&) = delete;

    // The node of the context of this length (2..7) and key; a new one is all
    // zero but for its key. Returns its index in the pool of its length.
    uint32_t findOrInsertSixteenNode(int length, uint32_t key);

    SixteenNode& node(int length, uint32_t index) {
        return length == 7 ? longNode(index).node : shortBlocks_[index >> blockBits][index & blockMask];
    }
    LongSixteenNode& longNode(uint32_t index) { return longBlocks_[index >> blockBits][index & blockMask]; }
    // The order-0 statistics: a node of its own, in no table and not counted.
    SixteenNode& order0() { return order0_; }

    // Loads the length-7 key's table slot into the cache ahead of its lookup.
    void prefetch(uint32_t key7) const {
        const Table& table = tables_[5];
        __builtin_prefetch(&table.slots[slotOf(hashOf(key7), table.bits)]);
    }

    uint32_t countOf(const SixteenNode& n, int colour) const {
        return n.total < wideFrom ? n.counts[colour] : wideCounts(n)[colour];
    }
    // All sixteen counts of n.
    void readCounts(const SixteenNode& n, uint32_t* out) const;
    // One more occurrence of colour: its count, the total and the low total.
    void count(SixteenNode& n, int colour) {
        if (n.total >= wideFrom) {
            ++wideCounts(n)[colour];
        } else if (n.total == wideFrom - 1) {
            widen(n);
            ++wideCounts(n)[colour];
        } else {
            ++n.counts[colour];
        }
        ++n.total;
        n.lowTotal += colour < 8 ? 1u : 0u;
    }

    size_t nodesInUse() const { return nodes_; }

private:
    static constexpr uint32_t wideFrom = 256;  // totals from which counts need 32 bits
    static constexpr int blockBits = 14;       // 16384 nodes or count records per block
    static constexpr uint32_t blockMask = (1u << blockBits) - 1;

    struct WideCounts {
        uint32_t counts[16];
    };
    struct FreeDeleter {
        void operator()(void* p) const { std::free(p); }
    };
    template <class T>
    using Block = std::unique_ptr<T[], FreeDeleter>;

    // Open addressing with linear probing, at most half full. A slot holds 1 +
    // a node index in its low 24 bits (below 2^24 within the node limit, since
    // the other pool holds nodes too) and 8 bits of the key's hash above
    // them, so that most probes of other keys end without reading their node.
    struct Table {
        Block<uint32_t> slots;  // 0 for an empty slot
        int bits = 0;
        size_t used = 0;
    };
    static uint64_t hashOf(uint32_t key) { return (uint64_t(key) + 1) * 0x9E3779B97F4A7C15ull; }
    static size_t slotOf(uint64_t hash, int bits) { return size_t(hash >> (64 - bits)); }
    static uint32_t tagOf(uint64_t hash) { return uint32_t(hash) & 0xFF000000u; }

    uint32_t wideIndex(const SixteenNode& n) const {
        return uint32_t(n.counts[0]) | uint32_t(n.counts[1]) << 8 | uint32_t(n.counts[2]) << 16 |
               uint32_t(n.counts[3]) << 24;
    }
    uint32_t* wideCounts(const SixteenNode& n) const {
        const uint32_t index = wideIndex(n);
        return wideBlocks_[index >> blockBits][index & blockMask].counts;
    }
    void widen(SixteenNode& n);
    uint32_t newNode(int length, uint32_t key);
    void allocateTable(Table& table, int bits);
    void grow(int length);

    std::array<Table, 6> tables_;  // context lengths 2..7
    std::vector<Block<LongSixteenNode>> longBlocks_;
    std::vector<Block<SixteenNode>> shortBlocks_;
    std::vector<Block<WideCounts>> wideBlocks_;
    uint32_t longNodes_ = 0;
    uint32_t shortNodes_ = 0;
    uint32_t wideRecords_ = 0;
    size_t nodes_ = 0;
    size_t nodeLimit_;
    SixteenNode order0_{};
};

// Finds (inserting where missing) the nodes of the contexts of k: the
// length-7 node, then its chain, from its copy of the links when it has one,
// else by walking down from it, following the links of nodes that have
// occurred and setting the links of nodes that have not. nodes[1] is the
// store's order-0 node.
void gatherSixteenChain(SixteenColourStore& store, SixteenChain& chain, const Neighbourhood& k);
void gatherSixteenChain(SixteenColourStore& store, SixteenChain& chain, uint32_t key7);

// Counts colour (0..15) in the seven nodes of the chain; trackBest also keeps
// the length-7 node's best colour (format 1.1 reads it, 1.0 does not).
void updateSixteenChain(SixteenColourStore& store, SixteenChain& chain, int colour, bool trackBest);

}  // namespace tesmar
