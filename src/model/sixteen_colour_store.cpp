// Node pool, context tables and the chain walk of the sixteen-colour store.
#include "model/sixteen_colour_store.h"

#include <string>

#include "common/messages.h"

namespace tesmar {

namespace {

constexpr int initialTableBits = 10;

template <class T>
T* allocateZeroed(size_t count, int exitCode) {
    void* p = std::calloc(count, sizeof(T));
    if (p == nullptr) fail(std::string(msg::outOfMemory), exitCode);
    return static_cast<T*>(p);
}

}  // namespace

SixteenStoreExhausted::SixteenStoreExhausted() : Failure(std::string(msg::outOfHashSpace), 8) {}

SixteenColourStore::SixteenColourStore(size_t nodeLimit) : nodeLimit_(nodeLimit) {
    for (Table& table : tables_) allocateTable(table, initialTableBits);
}

void SixteenColourStore::allocateTable(Table& table, int bits) {
    table.slots.reset(allocateZeroed<uint32_t>(size_t(1) << bits, 4));
    table.bits = bits;
}

uint32_t SixteenColourStore::findOrInsertSixteenNode(int length, uint32_t key) {
    Table& table = tables_[size_t(length - 2)];
    size_t mask = (size_t(1) << table.bits) - 1;
    size_t i = slotOf(key, table.bits);
    for (; table.slots[i] != 0; i = (i + 1) & mask) {
        const uint32_t index = table.slots[i] - 1;
        if (node(index).key == key) return index;
    }
    const uint32_t index = newNode(key);
    if (2 * (table.used + 1) > mask + 1) {
        grow(table);
        mask = (size_t(1) << table.bits) - 1;
        for (i = slotOf(key, table.bits); table.slots[i] != 0; i = (i + 1) & mask) {
        }
    }
    table.slots[i] = index + 1;
    ++table.used;
    return index;
}

uint32_t SixteenColourStore::newNode(uint32_t key) {
    if (nodes_ == nodeLimit_) throw SixteenStoreExhausted();
    const uint32_t index = uint32_t(nodes_);
    if ((index & nodeBlockMask) == 0) {
        nodeBlocks_.emplace_back(allocateZeroed<SixteenNode>(size_t(nodeBlockMask) + 1, 8));
    }
    ++nodes_;
    node(index).key = key;
    return index;
}

void SixteenColourStore::grow(Table& table) {
    Table bigger;
    allocateTable(bigger, table.bits + 1);
    const size_t mask = (size_t(1) << bigger.bits) - 1;
    for (size_t s = 0; s < (size_t(1) << table.bits); ++s) {
        const uint32_t entry = table.slots[s];
        if (entry == 0) continue;
        size_t i = slotOf(node(entry - 1).key, bigger.bits);
        while (bigger.slots[i] != 0) i = (i + 1) & mask;
        bigger.slots[i] = entry;
    }
    bigger.used = table.used;
    table = std::move(bigger);
}

void SixteenColourStore::widen(SixteenNode& n) {
    const uint32_t index = wideRecords_;
    if ((index & wideBlockMask) == 0) {
        wideBlocks_.emplace_back(allocateZeroed<WideCounts>(size_t(wideBlockMask) + 1, 8));
    }
    ++wideRecords_;
    uint32_t* wide = wideBlocks_[index >> wideBlockBits][index & wideBlockMask].counts;
    for (int c = 0; c < 16; ++c) wide[c] = n.counts[c];
    for (int b = 0; b < 4; ++b) n.counts[b] = uint8_t(index >> (8 * b));
}

void gatherSixteenChain(SixteenColourStore& store, SixteenChain& chain, const Neighbourhood& k) {
    uint32_t key = sixteenContextKey(k);
    chain.depth = 0;
    SixteenNode* n = &store.node(store.findOrInsertSixteenNode(7, key));
    for (int length = 7;; --length) {
        chain.nodes[size_t(length)] = n;
        if (n->total != 0 && chain.depth == 0) chain.depth = length;
        if (length == 2) break;
        // A node that has occurred was linked when it was first reached, and
        // so were all its shorter contexts: from there on the key is not needed.
        if (n->total == 0) {
            key &= sixteenKeyMask[length - 1];
            if (n->shorter == 0) n->shorter = store.findOrInsertSixteenNode(length - 1, key) + 1;
        }
        n = &store.node(n->shorter - 1);
    }
    if (chain.depth == 0 && chain.nodes[1]->total != 0) chain.depth = 1;
}

void updateSixteenChain(SixteenColourStore& store, SixteenChain& chain, int colour, bool trackBest) {
    for (size_t length = 1; length <= 7; ++length) store.count(*chain.nodes[length], colour);
    if (!trackBest) return;
    // Ties keep the earlier best; a new node's best is 0 with count 0, so its
    // first colour always becomes best.
    SixteenNode& longest = *chain.nodes[7];
    if (store.countOf(longest, colour) > store.countOf(longest, int(longest.best))) longest.best = uint32_t(colour) & 0xFF;
}

}  // namespace tesmar
