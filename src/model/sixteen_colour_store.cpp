// Node pools, context tables and the chain walk of the sixteen-colour store.
#include "model/sixteen_colour_store.h"

#include <cstring>
#include <string>

#include "common/messages.h"

namespace tesmar {

namespace {

constexpr int initialTableBits = 10;

// Zeroed memory is the valid empty state here: slot 0 is free, link 0 leads nowhere and total 0
// means not yet occurred. Tables fail with exit code 4, blocks of nodes or wide counts with 8.
template <class T>
T* allocateZeroed(size_t count, int exitCode) {
    void* p = std::calloc(count, sizeof(T));
    if (p == nullptr) fail(std::string(msg::outOfMemory), exitCode);
    return static_cast<T*>(p);
}

}  // namespace

// A type of its own lets a caller tell running out of nodes from other failures.
SixteenStoreExhausted::SixteenStoreExhausted() : Failure(std::string(msg::outOfHashSpace), 8) {}

SixteenColourStore::SixteenColourStore(size_t nodeLimit) : nodeLimit_(nodeLimit) {
    for (Table& table : tables_) allocateTable(table, initialTableBits);
}

void SixteenColourStore::allocateTable(Table& table, int bits) {
    table.slots.reset(allocateZeroed<uint32_t>(size_t(1) << bits, 4));
    table.bits = bits;
}

// Returns the index of the node with this key, adding an uncounted one if there is none. A slot
// word holds a tag from the hash in its top 8 bits and the node's index plus one below, so that 0
// can mean a free slot.
uint32_t SixteenColourStore::findOrInsertSixteenNode(int length, uint32_t key) {
    Table& table = tables_[size_t(length - 2)];
    const uint64_t hash = hashOf(key);
    const uint32_t tag = tagOf(hash);
    size_t mask = (size_t(1) << table.bits) - 1;
    size_t i = slotOf(hash, table.bits);
    for (; table.slots[i] != 0; i = (i + 1) & mask) {
        const uint32_t slot = table.slots[i];
        // A differing tag rules the node out without reading it; an equal one proves nothing until
        // the keys are compared.
        if ((slot & 0xFF000000u) != tag) continue;
        const uint32_t index = (slot & 0xFFFFFFu) - 1;
        if (node(length, index).key == key) return index;
    }
    // Made before the table is touched, so reaching the node limit leaves the table as it was.
    const uint32_t index = newNode(length, key);
    if (2 * (table.used + 1) > mask + 1) {
        grow(length);
        mask = (size_t(1) << table.bits) - 1;
        for (i = slotOf(hash, table.bits); table.slots[i] != 0; i = (i + 1) & mask) {
        }
    }
    table.slots[i] = tag | (index + 1);
    ++table.used;
    return index;
}

// All lengths draw on one node limit. Length 7 has its own pool, since its nodes also hold the
// cached links; lengths 2 to 6 share the other. Blocks stay in place when more are added, so the
// pointers a chain holds remain good during later inserts.
uint32_t SixteenColourStore::newNode(int length, uint32_t key) {
    if (nodes_ == nodeLimit_) throw SixteenStoreExhausted();
    ++nodes_;
    uint32_t index;
    if (length == 7) {
        index = longNodes_++;
        if ((index & blockMask) == 0) {
            longBlocks_.emplace_back(allocateZeroed<LongSixteenNode>(size_t(blockMask) + 1, 8));
        }
    } else {
        index = shortNodes_++;
        if ((index & blockMask) == 0) {
            shortBlocks_.emplace_back(allocateZeroed<SixteenNode>(size_t(blockMask) + 1, 8));
        }
    }
    node(length, index).key = key;
    return index;
}

// The slot word lacks the full hash, so it is worked out again from the node's key. The word
// itself moves unchanged, as neither tag nor index depends on the table's size.
void SixteenColourStore::grow(int length) {
    Table& table = tables_[size_t(length - 2)];
    Table bigger;
    allocateTable(bigger, table.bits + 1);
    const size_t mask = (size_t(1) << bigger.bits) - 1;
    for (size_t s = 0; s < (size_t(1) << table.bits); ++s) {
        const uint32_t slot = table.slots[s];
        if (slot == 0) continue;
        size_t i = slotOf(hashOf(node(length, (slot & 0xFFFFFFu) - 1).key), bigger.bits);
        while (bigger.slots[i] != 0) i = (i + 1) & mask;
        bigger.slots[i] = slot;
    }
    bigger.used = table.used;
    table = std::move(bigger);
}

void SixteenColourStore::readCounts(const SixteenNode& n, uint32_t* out) const {
    // The total alone tells whether counts holds the counts themselves or the index of a wide
    // record.
    if (n.total >= wideFrom) {
        std::memcpy(out, wideCounts(n), 16 * sizeof(uint32_t));
        return;
    }
    for (int c = 0; c < 16; ++c) out[c] = n.counts[c];
}

void SixteenColourStore::widen(SixteenNode& n) {
    const uint32_t index = wideRecords_;
    if ((index & blockMask) == 0) {
        wideBlocks_.emplace_back(allocateZeroed<WideCounts>(size_t(blockMask) + 1, 8));
    }
    ++wideRecords_;
    uint32_t* wide = wideBlocks_[index >> blockBits][index & blockMask].counts;
    // The counts must be copied out first, because the index then overwrites the first four, low
    // byte first: record 258 is stored as 2, 1, 0, 0.
    for (int c = 0; c < 16; ++c) wide[c] = n.counts[c];
    for (int b = 0; b < 4; ++b) n.counts[b] = uint8_t(index >> (8 * b));
}

namespace {

// The walk from a length-7 node reached for the first time: a node that has
// occurred was linked when it was first reached, and so were all its shorter
// contexts, so from there on the key is not needed.
void walkDown(SixteenColourStore& store, SixteenChain& chain, uint32_t key) {
    SixteenNode* n = chain.nodes[7];
    for (int length = 7; length > 2; --length) {
        if (n->total == 0) {
            key &= sixteenKeyMask[length - 1];
            // The link is the index plus one. A node gathered earlier but not counted since has
            // total 0 and a link already, so it needs no lookup.
            if (n->shorter == 0) n->shorter = store.findOrInsertSixteenNode(length - 1, key) + 1;
        }
        n = &store.node(length - 1, n->shorter - 1);
        chain.nodes[size_t(length - 1)] = n;
    }
}

}  // namespace

void gatherSixteenChain(SixteenColourStore& store, SixteenChain& chain, uint32_t key7) {
    LongSixteenNode& top = store.longNode(store.findOrInsertSixteenNode(7, key7));
    chain.nodes[1] = &store.order0();
    chain.nodes[7] = &top.node;
    // The long node caches the links to lengths 5, 4, 3 and 2 in chain[0] to chain[3]; length 6 is
    // its own shorter link. A filled chain[3] therefore means the whole chain can be reached
    // without reading one node to find the next.
    if (top.chain[3] == 0) {
        walkDown(store, chain, key7);
        for (int length = 5; length >= 2; --length) {
            top.chain[5 - length] = chain.nodes[size_t(length + 1)]->shorter;
        }
    } else {
        chain.nodes[6] = &store.node(6, top.node.shorter - 1);
        for (int length = 5; length >= 2; --length) {
            chain.nodes[size_t(length)] = &store.node(length, top.chain[5 - length] - 1);
        }
    }
    // Shorter contexts have occurred at least as often as longer ones (every
    // update counts a whole chain), so the lengths that have occurred are 2..n.
    int depth = 0;
    // Depth 0 means nothing has been counted yet, and 1 that only order 0 has. If lengths 2, 3 and
    // 4 have occurred, the sum is 1 + 3 = 4, the longest of them.
    if (store.order0().total != 0) {
        depth = 1;
        for (size_t length = 2; length <= 7; ++length) depth += chain.nodes[length]->total != 0 ? 1 : 0;
    }
    chain.depth = depth;
}

void gatherSixteenChain(SixteenColourStore& store, SixteenChain& chain, const Neighbourhood& k) {
    gatherSixteenChain(store, chain, sixteenContextKey(k));
}

// Needs a chain filled by gatherSixteenChain. All seven nodes are counted, new ones included,
// which keeps the rule that depth relies on; chain.depth itself still describes the state before
// this colour.
void updateSixteenChain(SixteenColourStore& store, SixteenChain& chain, int colour, bool trackBest) {
    for (size_t length = 1; length <= 7; ++length) store.count(*chain.nodes[length], colour);
    if (!trackBest) return;
    // Ties keep the earlier best; a new node's best is 0 with count 0, so its
    // first colour always becomes best.
    SixteenNode& longest = *chain.nodes[7];
    // Only this colour's count has just grown, so only it can overtake the best, and no scan of
    // the 16 counts is needed.
    if (store.countOf(longest, colour) > store.countOf(longest, int(longest.best))) longest.best = uint32_t(colour) & 0xFF;
}

}  // namespace tesmar
