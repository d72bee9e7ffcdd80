// The context tables (open addressing, doubling at half full) and the pools
// of colour lists and dense blocks, with the node count against its limit.

#include "format1/context_store.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "common/failure.h"

namespace tesmar {

namespace {
// Backs the counting store with memory that grows on demand. A context table doubles and rehashes,
// so its slots move, while list and dense blocks stay where they are and are named by 32-bit
// references that carry their form. Running out of memory at these allocations is turned into one
// Problem, and the node count is kept separately from how much memory is held.
constexpr size_t initialSlots = 1 << 10;

[[noreturn]] void failOutOfMemory() { fail(Problem::storeOutOfMemory); }

std::unique_ptr<ZeroedMemory> zeroedSlots(size_t slots, bool hugePages) {
    try {
        return std::make_unique<ZeroedMemory>(slots * sizeof(ContextSlot), hugePages);
    } catch (const std::bad_alloc&) {
        failOutOfMemory();
    }
}
}  // namespace

ContextTable::ContextTable()
    : memory_(zeroedSlots(initialSlots, false)),
      slots_(reinterpret_cast<ContextSlot*>(memory_->data())),
      mask_(initialSlots - 1) {}

ContextSlot& ContextTable::insert(size_t i, uint64_t key, size_t hash) {
    // With 1024 slots, the 513th key gives 2 * 513 > 1024 and doubles the table first. The index
    // found by the caller belongs to the old mask, so the probe is repeated.
    if (2 * (used_ + 1) > mask_ + 1) {
        grow();
        for (i = hash & mask_; slots_[i].countAndBest != 0; i = (i + 1) & mask_) {
        }
    }
    // The slot still reads as empty until the caller raises its count; another insertion before
    // that could reuse it.
    ++used_;
    slots_[i].key = key;
    slots_[i].colours = noColours;
    return slots_[i];
}

// Zeroed memory is a table of empty slots.
void ContextTable::grow() {
    const size_t size = 2 * (mask_ + 1);
    auto memory = zeroedSlots(size, true);
    auto* bigger = reinterpret_cast<ContextSlot*>(memory->data());
    const size_t mask = size - 1;
    for (size_t j = 0; j <= mask_; ++j) {
        const ContextSlot& slot = slots_[j];
        if (slot.countAndBest == 0) continue;
        // Keys in the old table are distinct, so only an empty slot is sought, with no key
        // comparison.
        size_t i = hashOf(slot.key) & mask;
        while (bigger[i].countAndBest != 0) i = (i + 1) & mask;
        bigger[i] = slot;
    }
    memory_ = std::move(memory);
    slots_ = bigger;
    mask_ = mask;
}

uint32_t ListPool::allocate(int sizeClass) {
    const size_t words = size_t(2) << sizeClass;
    uint32_t& released = released_[sizeClass];
    const uint32_t reference = uint32_t(sizeClass) << 28;
    if (released != noColours) {
        const uint32_t list = reference | released;
        uint32_t* block = this->words(list);
        // Word 0 links to the next released block, so it must be read before the block is cleared.
        released = block[0];
        std::memset(block, 0, words * sizeof(uint32_t));
        return list;
    }
    const uint32_t block = blocks_[sizeClass];
    // True when the blocks so far exactly fill their chunks: in class 0, every 262,144 blocks of 2
    // words. Power-of-two sizes keep a block from straddling two chunks.
    if (((size_t(block) * words) & chunkMask) == 0) {
        // The first chunk of a class in small pages: a small image never
        // touches most of it.
        try {
            const bool hugePages = !chunks_[sizeClass].empty();
            chunks_[sizeClass].push_back(std::make_unique<ZeroedMemory>(sizeof(uint32_t) << chunkBits, hugePages));
            chunkWords_[sizeClass].push_back(reinterpret_cast<uint32_t*>(chunks_[sizeClass].back()->data()));
        } catch (const std::bad_alloc&) {
            failOutOfMemory();
        }
    }
    ++blocks_[sizeClass];
    return reference | block;
}

void ListPool::release(uint32_t list) {
    uint32_t& released = released_[listClass(list)];
    words(list)[0] = released;
    // The class bits are dropped, as each class has its own chain; noColours in word 0 ends it.
    released = list & blockMask;
}

ContextStore::ContextStore(int colours, size_t nodeLimit) : layout_{colours}, nodeLimit_(nodeLimit) {}

void ContextStore::countNode() {
    // Tested before counting, so with a limit of 3 the fourth call fails and nodes_ stays 3.
    if (nodes_ == nodeLimit_) fail(Problem::outOfHashSpace);
    ++nodes_;
}

uint32_t ContextStore::newDense() {
    // Blocks come 256 at a time; for 256 colours that is 256 * 288 * 4 = 294,912 bytes.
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
