// The node pool, context tables and the chain walk of the sixteen-colour store.
#include "format1/sixteen_colour_store.h"

#include <cstring>
#include <string>

namespace tesmar {

namespace {

// Each table starts with 1024 slots. At most half may be used, so the 513th key doubles it to
// 2048.
constexpr int initialTableBits = 10;

// Zeroed memory is a valid start: slot 0 means empty, and a node with total 0 and shorter 0 has
// not occurred and is unlinked. It comes from calloc because FreeDeleter releases it with free.
template <class T>
T* allocateZeroed(size_t count, Problem outOfMemory) {
    void* p = std::calloc(count, sizeof(T));
    if (p == nullptr) fail(outOfMemory);
    return static_cast<T*>(p);
}

}  // namespace

SixteenStoreExhausted::SixteenStoreExhausted() : Fault(Problem::outOfHashSpace) {}

SixteenColourStore::SixteenColourStore(size_t nodeLimit) : nodeLimit_(nodeLimit) {
    for (Table& table : tables_) allocateTable(table, initialTableBits);
}

void SixteenColourStore::allocateTable(Table& table, int bits) {
    table.slots.reset(allocateZeroed<uint32_t>(size_t(1) << bits, Problem::storeOutOfMemory));
    table.bits = bits;
}

// The lookup past a first slot that holds another key, and the insertion.
uint32_t SixteenColourStore::probe(int length, uint32_t key, uint64_t hash) {
    Table& table = tables_[size_t(length - 2)];
    const uint32_t tag = tagOf(hash);
    size_t mask = (size_t(1) << table.bits) - 1;
    size_t i = slotOf(hash, table.bits);
    // Ends because a table at most half full has an empty slot to stop at.
    for (; table.slots[i] != 0; i = (i + 1) & mask) {
        const uint32_t slot = table.slots[i];
        // Seven tag bits can agree by chance, so a match still needs the key comparison below.
        if ((slot & tagMask) != tag) continue;
        const uint32_t index = (slot & ~tagMask) - 1;
        if (node(index).key == key) return index;
    }
    // At the node limit this throws before the table is changed.
    const uint32_t index = newNode(key);
    if (2 * (table.used + 1) > mask + 1) {
        grow(length);
        mask = (size_t(1) << table.bits) - 1;
        // The old position means nothing in the larger table. The key is known to be absent, so
        // the first empty slot will do.
        for (i = slotOf(hash, table.bits); table.slots[i] != 0; i = (i + 1) & mask) {
        }
    }
    table.slots[i] = tag | (index + 1);
    ++table.used;
    return index;
}

uint32_t SixteenColourStore::newNode(uint32_t key) {
    if (nodes_ == nodeLimit_) throw SixteenStoreExhausted();
    const uint32_t index = uint32_t(nodes_++);
    // True for index 0, 16384, 32768 and so on. Growing the vector moves only the block pointers,
    // so node addresses held in chains stay valid.
    if ((index & blockMask) == 0)
        blocks_.emplace_back(allocateZeroed<SixteenNode>(size_t(blockMask) + 1, Problem::sixteenBlockOutOfMemory));
    node(index).key = key;
    return index;
}

void SixteenColourStore::grow(int length) {
    Table& table = tables_[size_t(length - 2)];
    Table bigger;
    allocateTable(bigger, table.bits + 1);
    const size_t mask = (size_t(1) << bigger.bits) - 1;
    for (size_t s = 0; s < (size_t(1) << table.bits); ++s) {
        const uint32_t slot = table.slots[s];
        if (slot == 0) continue;
        // The slot number must be recomputed from the node's key, but the slot word is copied
        // unchanged: its tag does not depend on the table size.
        size_t i = slotOf(hashOf(node((slot & ~tagMask) - 1).key), bigger.bits);
        while (bigger.slots[i] != 0) i = (i + 1) & mask;
        bigger.slots[i] = slot;
    }
    bigger.used = table.used;
    table = std::move(bigger);
}

uint32_t* SixteenColourStore::widen(SixteenNode& n) {
    const uint32_t index = wideRecords_;
    if ((index & blockMask) == 0) {
        wideBlocks_.emplace_back(allocateZeroed<WideCounts>(size_t(blockMask) + 1, Problem::sixteenBlockOutOfMemory));
    }
    ++wideRecords_;
    uint32_t* wide = wideBlocks_[index >> blockBits][index & blockMask].counts;
    // The counts must be copied out before the address overwrites their first bytes. The caller
    // then raises the total from 255 to 256, which makes isWide() true.
    for (int c = 0; c < 16; ++c) wide[c] = n.counts[c];
    std::memcpy(n.counts, &wide, sizeof wide);
    return wide;
}

// A node that has occurred was linked when it was first reached, and so were
// all its shorter contexts, so from there on the key is not needed.
void walkSixteenChain(SixteenColourStore& store, SixteenChain& chain, uint32_t key) {
    SixteenNode* n = &store.node(store.findOrInsertSixteenNode(7, key));
    chain.nodes[7] = n;
    for (int length = 7; length > 2; --length) {
        if (n->total == 0) {
            // Cut even when the link exists, since the next node may still need its own. The masks
            // are nested, so cutting step by step loses nothing.
            key &= sixteenKeyMask[length - 1];
            if (n->shorter == 0) n->shorter = store.findOrInsertSixteenNode(length - 1, key) + 1;
        }
        n = &store.node(n->shorter - 1);
        chain.nodes[size_t(length - 1)] = n;
    }
}

void gatherSixteenChain(SixteenColourStore& store, SixteenChain& chain, const Neighbourhood& k) {
    gatherSixteenChain(store, chain, sixteenContextKey(k));
}

}  // namespace tesmar
