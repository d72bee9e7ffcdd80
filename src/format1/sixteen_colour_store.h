// Counts for the dedicated sixteen-colour decoders: one node per context of
// lengths 2..7 holding the counts of all sixteen colours, linked to the node
// of the next shorter context, so that one lookup and the links give a
// pixel's whole statistics.
//
// Layout. A node is 32 bytes: key, shorter-context link, total, low total
// with the best colour, and the counts. Counts are bytes while the total is
// below 256 and afterwards sixteen 32-bit counts in a record of their own,
// whose address the node then keeps in place of the bytes (most contexts of
// a picture occur fewer than 16 times, so this keeps the store smaller than
// the general one). Each length has an open-addressing table of node
// indexes. The chains of recently gathered contexts are remembered by key:
// a chain never changes once linked, and most pixels repeat a context seen
// a few pixels before.
//
// A key holds the neighbourhood byte of each position of the context as a
// 4-bit field (position i in bits 4i..4i+3) and 0 elsewhere; since the tables
// keep the lengths apart, this identifies a context exactly as the bytes
// with 255 at the outside positions would.
//
// Limits: at most 16,777,216 nodes; the next one throws SixteenStoreExhausted (Problem::outOfHashSpace).
// A block of nodes or of count records that cannot be allocated fails with Problem::sixteenBlockOutOfMemory,
// a table with Problem::storeOutOfMemory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/failure.h"
#include "format1/neighbourhood.h"

namespace tesmar {

inline constexpr size_t sixteenColourNodeLimit = 16777216;

// The store has no room for another node. A Failure like any other, unless a
// decoder catches it to fall back to the general path.
struct SixteenStoreExhausted : Fault {
    SixteenStoreExhausted();
};

struct SixteenNode {
    static constexpr uint32_t wideFrom = 256;  // totals from which counts need 32 bits

    uint32_t key;              // see the file comment
    uint32_t shorter;          // 1 + index of the next shorter context's node; 0 until linked
    uint32_t total;            // occurrences, below 2^24
    uint32_t lowTotalAndBest;  // bits 0..23: occurrences of colours 0..7 (so adding 1
                               // never carries); bits 24..31: the best colour
    uint8_t counts[16];        // per colour while total < 256; then the wide record's address

    uint32_t lowTotal() const { return lowTotalAndBest & 0xFFFFFFu; }
    // Length 7 only: the colour that first reached the highest count (format
    // 1.1) or the lowest colour with the highest count (format 1.0).
    int best() const { return int(lowTotalAndBest >> 24); }
    void setBest(int colour) { lowTotalAndBest = lowTotal() | uint32_t(colour) << 24; }
    bool isWide() const { return total >= wideFrom; }
};
static_assert(sizeof(SixteenNode) == 32);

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

// A pixel's statistics as nodes, for lengths k = 1..7 (nodes[1] the order-0
// node): a count is read from both wide[k] and narrow[k] and taken from the
// one that wideMask[k] selects (all ones: wide), the other pointing to a
// scratch array, so that reading and counting need no branch on how a node
// holds its counts. totals[k-1] is the total of length k, depth the match
// depth n (0..7).
struct SixteenChain {
    int depth = 0;
    std::array<SixteenNode*, 8> nodes{};
    std::array<uint32_t*, 8> wide{};
    std::array<uint8_t*, 8> narrow{};
    std::array<uint32_t, 8> wideMask{};
    uint32_t totals[7] = {};
    // The counts of one colour at every length, read once for both the
    // prediction and the update (notedColour -1: none since the gather).
    int notedColour = -1;
    uint32_t noted[8] = {};

    uint32_t countOf(int length, int colour) const {
        const size_t k = size_t(length);
        return (wide[k][colour] & wideMask[k]) | (narrow[k][colour] & ~wideMask[k]);
    }
    void noteCounts(int colour) {
        for (int length = 1; length <= 7; ++length) noted[length] = countOf(length, colour);
        notedColour = colour;
    }
};

class SixteenColourStore {
public:
    // nodeLimit is the documented 16,777,216; tests may lower it.
    explicit SixteenColourStore(size_t nodeLimit = sixteenColourNodeLimit);
    SixteenColourStore(const SixteenColourStore&) = delete;
    SixteenColourStore& operator=(const SixteenColourStore&) = delete;

    // The node of the context of this length (2..7) and key; a new one is all
    // zero but for its key. Returns its index.
    uint32_t findOrInsertSixteenNode(int length, uint32_t key) {
        const Table& table = tables_[size_t(length - 2)];
        const uint64_t hash = hashOf(key);
        const uint32_t slot = table.slots[slotOf(hash, table.bits)];
        // Most lookups find their key in its first slot.
        if ((slot & tagMask) == tagOf(hash) && slot != 0) {
            const uint32_t index = (slot & ~tagMask) - 1;
            if (node(index).key == key) return index;
        }
        return probe(length, key, hash);
    }

    SixteenNode& node(uint32_t index) { return blocks_[index >> blockBits][index & blockMask]; }
    // The order-0 statistics: a node of its own, in no table and not counted.
    SixteenNode& order0() { return order0_; }

    // The nodes of lengths 2..7 of a chain gathered recently, by its
    // length-7 key. A chain never changes once its length-7 node is linked,
    // and nodes never move, so a remembered chain stays valid; most pixels
    // repeat a context seen a few pixels before and skip the lookups.
    struct RecentChain {
        uint32_t key = 0;
        std::array<SixteenNode*, 6> nodes{};  // lengths 2..7; nodes[5] null: unused
    };
    RecentChain& recentChain(uint32_t key7) { return recent_[slotOf(hashOf(key7), recentBits)]; }

    // Points the chain's count arrays of length k at node n's counts.
    void attach(SixteenChain& chain, size_t k, SixteenNode& n) {
        const bool wide = n.isWide();
        // The record's address is read only from a wide node: reading it from
        // the bytes of a narrow node would wait for their latest stores.
        const uint8_t* const addressFrom[2] = {reinterpret_cast<const uint8_t*>(&scratchAddress_), n.counts};
        uint32_t* record;
        std::memcpy(&record, addressFrom[wide], sizeof record);
        uint32_t* const wides[2] = {wideScratch_[k], record};
        uint8_t* const narrows[2] = {n.counts, narrowScratch_[k]};
        chain.nodes[k] = &n;
        chain.wide[k] = wides[wide];
        chain.narrow[k] = narrows[wide];
        chain.wideMask[k] = wide ? 0xFFFFFFFFu : 0u;
        chain.totals[k - 1] = n.total;
    }

    // One more occurrence of colour in the chain's node of length k, whose
    // count it was before: its count, the total and the low total. Returns the
    // new count.
    uint32_t count(SixteenChain& chain, size_t k, int colour, uint32_t before) {
        SixteenNode& n = *chain.nodes[k];
        // The count that would reach 256 needs 32 bits from here on.
        if (n.total == SixteenNode::wideFrom - 1) [[unlikely]] {
            chain.wide[k] = widen(n);
            chain.narrow[k] = narrowScratch_[k];
            chain.wideMask[k] = 0xFFFFFFFFu;
        }
        const uint32_t value = before + 1;
        chain.wide[k][colour] = value;
        chain.narrow[k][colour] = uint8_t(value);
        ++n.total;
        n.lowTotalAndBest += colour < 8 ? 1u : 0u;
        return value;
    }

    size_t nodesInUse() const { return nodes_; }

private:
    static constexpr int recentBits = 10;
    std::vector<RecentChain> recent_ = std::vector<RecentChain>(size_t(1) << recentBits);

    // Where the counts a node does not use are written (one per length, so
    // that the writes of one pixel do not wait on each other).
    uint32_t wideScratch_[8][16] = {};
    uint8_t narrowScratch_[8][16] = {};
    uint32_t* scratchAddress_ = nullptr;

    static constexpr int blockBits = 14;  // 16384 nodes or count records per block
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
    // a node index in its low 25 bits (at most 2^24 within the node limit)
    // and 7 bits of the key's hash above them, so that most probes of other
    // keys end without reading their node.
    struct Table {
        Block<uint32_t> slots;  // 0 for an empty slot
        int bits = 0;
        size_t used = 0;
    };
    static constexpr uint32_t tagMask = 0xFE000000u;
    static uint64_t hashOf(uint32_t key) { return (uint64_t(key) + 1) * 0x9E3779B97F4A7C15ull; }
    static size_t slotOf(uint64_t hash, int bits) { return size_t(hash >> (64 - bits)); }
    static uint32_t tagOf(uint64_t hash) { return uint32_t(hash) & tagMask; }

    // Moves n's counts into a new 32-bit record; returns the record.
    uint32_t* widen(SixteenNode& n);
    uint32_t probe(int length, uint32_t key, uint64_t hash);
    uint32_t newNode(uint32_t key);
    void allocateTable(Table& table, int bits);
    void grow(int length);

    std::array<Table, 6> tables_;  // context lengths 2..7
    std::vector<Block<SixteenNode>> blocks_;
    std::vector<Block<WideCounts>> wideBlocks_;
    uint32_t wideRecords_ = 0;
    size_t nodes_ = 0;
    size_t nodeLimit_;
    SixteenNode order0_{};
};

// Finds (inserting where missing) the nodes of the contexts of a pixel whose
// length-7 key is key7: the length-7 node, then the shorter ones, following
// the links of nodes that have occurred and setting the links of nodes that
// have not. nodes[1] is the store's order-0 node.
void walkSixteenChain(SixteenColourStore& store, SixteenChain& chain, uint32_t key7);

// The same, from the remembered chain when the context was gathered lately.
inline void gatherSixteenChain(SixteenColourStore& store, SixteenChain& chain, uint32_t key7) {
    SixteenColourStore::RecentChain& recent = store.recentChain(key7);
    if (recent.key == key7 && recent.nodes[5] != nullptr) {
        for (size_t length = 2; length <= 7; ++length) chain.nodes[length] = recent.nodes[length - 2];
    } else {
        walkSixteenChain(store, chain, key7);
        recent.key = key7;
        for (size_t length = 2; length <= 7; ++length) recent.nodes[length - 2] = chain.nodes[length];
    }
    const SixteenNode& top = *chain.nodes[7];
    chain.notedColour = -1;
    store.attach(chain, 1, store.order0());
    for (size_t length = 2; length <= 7; ++length) store.attach(chain, length, *chain.nodes[length]);
    // Shorter contexts have occurred at least as often as longer ones (every
    // update counts a whole chain), so the lengths that have occurred are 2..n.
    if (top.total != 0) {
        chain.depth = 7;
    } else if (store.order0().total == 0) {
        chain.depth = 0;
    } else {
        int depth = 1;
        for (size_t length = 2; length < 7; ++length) depth += chain.nodes[length]->total != 0 ? 1 : 0;
        chain.depth = depth;
    }
}

void gatherSixteenChain(SixteenColourStore& store, SixteenChain& chain, const Neighbourhood& k);

// Counts colour (0..15) in the seven nodes of the chain, and keeps the best
// colour of the length-7 node: by the tracked rule (format 1.1: the colour
// that first reached the highest count) or else as the lowest colour with the
// highest count (format 1.0).
inline void updateSixteenChain(SixteenColourStore& store, SixteenChain& chain, int colour, bool trackBest) {
    if (chain.notedColour != colour) chain.noteCounts(colour);
    for (size_t length = 1; length < 7; ++length) store.count(chain, length, colour, chain.noted[length]);
    const uint32_t value = store.count(chain, 7, colour, chain.noted[7]);
    chain.notedColour = -1;
    SixteenNode& longest = *chain.nodes[7];
    const int best = longest.best();
    if (colour == best) return;
    const uint32_t bestValue = chain.countOf(7, best);
    // Counts only rise, so only the colour counted can become best. A new
    // node's best is 0 with count 0.
    if (value > bestValue || (!trackBest && value == bestValue && colour < best)) longest.setBest(colour);
}

}  // namespace tesmar
