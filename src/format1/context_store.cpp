// The context tables (open addressing, doubling at half full) and the pools
// of colour entries and dense blocks, with the node count against its limit.

#include "format1/context_store.h"

#include <cstring>
#include <string>

#include "common/failure.h"

namespace tesmar {

namespace {
constexpr size_t initialSlots = 1 << 10;

[[noreturn]] void failOutOfMemory() { fail(Problem::storeOutOfMemory); }
}  // namespace

ContextTable::ContextTable() {
    try {
        slots_.assign(initialSlots, ContextSlot{0, 0, noEntry});
    } catch (const std::bad_alloc&) {
        failOutOfMemory();
    }
    mask_ = slots_.size() - 1;
}

ContextSlot& ContextTable::findOrInsert(uint64_t key, bool& inserted) {
    size_t i = hashOf(key) & mask_;
    for (;; i = (i + 1) & mask_) {
        ContextSlot& slot = slots_[i];
        if (slot.countAndBest == 0) break;
        if (slot.key == key) {
            inserted = false;
            return slot;
        }
    }
    inserted = true;
    if (2 * (used_ + 1) > slots_.size()) {
        grow();
        for (i = hashOf(key) & mask_; slots_[i].countAndBest != 0; i = (i + 1) & mask_) {
        }
    }
    ++used_;
    slots_[i].key = key;
    slots_[i].colours = noEntry;
    return slots_[i];
}

void ContextTable::grow() {
    std::vector<ContextSlot> bigger;
    try {
        bigger.assign(slots_.size() * 2, ContextSlot{0, 0, noEntry});
    } catch (const std::bad_alloc&) {
        failOutOfMemory();
    }
    const size_t mask = bigger.size() - 1;
    for (const ContextSlot& slot : slots_) {
        if (slot.countAndBest == 0) continue;
        size_t i = hashOf(slot.key) & mask;
        while (bigger[i].countAndBest != 0) i = (i + 1) & mask;
        bigger[i] = slot;
    }
    slots_.swap(bigger);
    mask_ = mask;
}

ContextStore::ContextStore(int colours, size_t nodeLimit) : layout_{colours}, nodeLimit_(nodeLimit) {}

void ContextStore::countNode() {
    if (nodes_ == nodeLimit_) fail(Problem::outOfHashSpace);
    ++nodes_;
}

uint32_t ContextStore::newEntry(int colour, uint32_t next) {
    countNode();
    if ((entries_ & entryBlockMask) == 0) {
        try {
            entryBlocks_.emplace_back(new ColourEntry[size_t(entryBlockMask) + 1]);
        } catch (const std::bad_alloc&) {
            failOutOfMemory();
        }
    }
    const uint32_t index = entries_++;
    entry(index) = ColourEntry{uint32_t(colour) << 24, next};
    return index;
}

uint32_t ContextStore::newDense() {
    if ((denseCount_ & denseBlockMask) == 0) {
        const size_t bytes = (size_t(denseBlockMask) + 1) * layout_.words() * sizeof(uint32_t);
        try {
            auto* block = static_cast<uint32_t*>(::operator new[](bytes, std::align_val_t{64}));
            denseBlocks_.emplace_back(block);
        } catch (const std::bad_alloc&) {
            failOutOfMemory();
        }
        std::memset(denseBlocks_.back().get(), 0, bytes);
    }
    return denseFlag | denseCount_++;
}

}  // namespace tesmar
