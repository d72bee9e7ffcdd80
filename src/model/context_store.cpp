/*
 * Finds and adds contexts in hash tables that double as they fill, and hands out the colour
 * entries their lists are made of. A slot with count 0 is taken as free, so the caller must raise
 * a new context's count before the table is used again. Contexts and entries share one node limit,
 * but findOrInsert does not charge it: the caller does, through countNode.
 */
#include "model/context_store.h"

#include <new>
#include <string>

#include "common/failure.h"
#include "common/messages.h"

namespace tesmar {

namespace {
constexpr size_t initialSlots = 1 << 10;

[[noreturn]] void failOutOfMemory() { fail(std::string(msg::outOfMemory), 4); }
}  // namespace

ContextTable::ContextTable() {
    try {
        slots_.assign(initialSlots, ContextSlot{0, 0, noEntry});
    } catch (const std::bad_alloc&) {
        failOutOfMemory();
    }
}

ContextSlot& ContextTable::findOrInsert(uint64_t key, bool& inserted) {
    size_t mask = slots_.size() - 1;
    size_t i = hashOf(key) & mask;
    for (;; i = (i + 1) & mask) {
        ContextSlot& slot = slots_[i];
        if (slot.count == 0) break;
        if (slot.key == key) {
            inserted = false;
            return slot;
        }
    }
    inserted = true;
    // Keeping half the slots free makes sure a probe ends. The 513th context turns 1024 slots into
    // 2048, and its place must then be searched anew.
    if (2 * (used_ + 1) > slots_.size()) {
        grow();
        mask = slots_.size() - 1;
        for (i = hashOf(key) & mask; slots_[i].count != 0; i = (i + 1) & mask) {
        }
    }
    ++used_;
    slots_[i].key = key;
    slots_[i].head = noEntry;
    return slots_[i];
}

void ContextTable::grow() {
    std::vector<ContextSlot> bigger;
    try {
        bigger.assign(slots_.size() * 2, ContextSlot{0, 0, noEntry});
    } catch (const std::bad_alloc&) {
        failOutOfMemory();
    }
    size_t mask = bigger.size() - 1;
    for (const ContextSlot& slot : slots_) {
        if (slot.count == 0) continue;
        // The keys are already distinct, so the first free slot will do.
        size_t i = hashOf(slot.key) & mask;
        while (bigger[i].count != 0) i = (i + 1) & mask;
        bigger[i] = slot;
    }
    slots_.swap(bigger);
}

ContextStore::ContextStore(size_t nodeLimit) : nodeLimit_(nodeLimit) {}

void ContextStore::countNode() {
    if (nodes_ == nodeLimit_) fail(std::string(msg::outOfHashSpace), 8);
    ++nodes_;
}

uint32_t ContextStore::newEntry(int colour, uint32_t next) {
    countNode();
    // Entries come in blocks of 65,536 that never move, so references to them outlast later
    // additions.
    if ((entries_ & blockMask) == 0) {
        try {
            blocks_.emplace_back(new ColourEntry[size_t(blockMask) + 1]);
        } catch (const std::bad_alloc&) {
            failOutOfMemory();
        }
    }
    uint32_t index = entries_++;
    entry(index) = ColourEntry{uint32_t(colour) << 24, next};
    return index;
}

}  // namespace tesmar
