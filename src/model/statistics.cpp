/*
 * Counts how often each colour followed the order-0 context and nested contexts of two to seven
 * neighbouring bytes, and answers queries about those counts. gatherStatistics looks the contexts
 * up from short to long and returns totals and list heads, which the query methods then read row
 * by row. updateStatistics afterwards counts the coded colour in order 0 and in all six contexts,
 * inserting what is missing. Row 0 is a plain array; the other rows are linked lists holding only
 * colours that have occurred.
 */
#include "model/statistics.h"

namespace tesmar {

namespace {

// Neighbourhood bytes of the context of each length, as a mask over the eight
// context bytes packed little-endian: length 2 holds position 7; 3 adds 2;
// 4 adds 6; 5 adds 1 and 3; 6 adds 0; 7 adds 4 and 5.
constexpr uint64_t byteMask(int position) { return 0xFFull << (8 * position); }
constexpr uint64_t contextMask[8] = {
    0,
    0,
    byteMask(7),
    byteMask(7) | byteMask(2),
    byteMask(7) | byteMask(2) | byteMask(6),
    byteMask(7) | byteMask(2) | byteMask(6) | byteMask(1) | byteMask(3),
    byteMask(7) | byteMask(2) | byteMask(6) | byteMask(1) | byteMask(3) | byteMask(0),
    ~0ull,
};

// Position i lands in bits 8i..8i+7, as byteMask expects, because the loop starts at 7 and shifts
// that byte furthest up.
uint64_t packContext(const Neighbourhood& k) {
    uint64_t key = 0;
    for (int i = 7; i >= 0; --i) key = key << 8 | k[i];
    return key;
}

}  // namespace

ContextModel::ContextModel(int colours, size_t nodeLimit) : colours_(colours), store_(nodeLimit) {}

ContextMatch ContextModel::gatherStatistics(const Neighbourhood& k) const {
    ContextMatch match;
    if (order0Total_ == 0) return match;
    match.totals[0] = order0Total_;
    const uint64_t full = packContext(k);
    for (int length = 2; length <= 7; ++length) {
        const ContextSlot* slot = store_.table(length).find(full & contextMask[length]);
        // The masks are nested, so a context that has not occurred rules out every longer one and
        // the search can stop. If length 4 is the first one missing, depth becomes 3 and rows 0..2
        // are filled; the later entries of totals and heads are not set.
        if (slot == nullptr) {
            match.depth = length - 1;
            return match;
        }
        match.totals[length - 1] = slot->count;
        match.heads[length - 1] = slot->head;
    }
    match.depth = 7;
    match.bestColour = store_.entry(match.heads[6]).colour();
    return match;
}

void ContextModel::updateStatistics(const Neighbourhood& k, int colour) {
    ++order0Total_;
    ++order0_[colour];
    const uint64_t full = packContext(k);
    for (int length = 2; length <= 7; ++length) {
        bool inserted = false;
        ContextSlot& slot = store_.table(length).findOrInsert(full & contextMask[length], inserted);
        if (inserted) store_.countNode();
        ++slot.count;

        uint32_t previous = noEntry;
        uint32_t index = slot.head;
        while (index != noEntry && store_.entry(index).colour() != colour) {
            previous = index;
            index = store_.entry(index).next;
        }
        if (index == noEntry) {
            // A length-7 list keeps its best colour first; a newcomer (count 1)
            // can only be best when it is the context's first colour.
            if (length == 7 && slot.head != noEntry) {
                // The newcomer goes second, behind the best colour. previous must then name the
                // head, because the entry's predecessor is what a move to the front relinks.
                uint32_t fresh = store_.newEntry(colour, store_.entry(slot.head).next);
                store_.entry(slot.head).next = fresh;
                index = fresh;
                previous = slot.head;
            } else {
                index = store_.newEntry(colour, slot.head);
                slot.head = index;
                previous = noEntry;
            }
        }
        ColourEntry& entry = store_.entry(index);
        ++entry.countAndColour;

        // The best colour changes only when another colour passes it: ties
        // keep the colour that reached the count first.
        if (length == 7 && previous != noEntry && store_.entry(slot.head).count() < entry.count()) {
            // With counts 5 and 5 the head stays; when the other colour reaches 6 it moves to the
            // front. The entry is unlinked through previous before its own next is overwritten, or
            // the rest of the list would be lost.
            store_.entry(previous).next = entry.next;
            entry.next = slot.head;
            slot.head = index;
        }
    }
}

uint32_t ContextModel::countOf(const ContextMatch& match, int row, int colour) const {
    if (row == 0) return order0_[colour];
    for (uint32_t index = match.heads[row]; index != noEntry;) {
        const ColourEntry& entry = store_.entry(index);
        if (entry.colour() == colour) return entry.count();
        index = entry.next;
    }
    return 0;
}

void ContextModel::fillRow(const ContextMatch& match, int row, uint32_t* counts) const {
    if (row == 0) {
        for (int c = 0; c < colours_; ++c) counts[c] = order0_[c];
        return;
    }
    // The list leaves out colours that have not followed this context, so their counts must be
    // zeroed first.
    for (int c = 0; c < colours_; ++c) counts[c] = 0;
    for (uint32_t index = match.heads[row]; index != noEntry;) {
        const ColourEntry& entry = store_.entry(index);
        counts[entry.colour()] = entry.count();
        index = entry.next;
    }
}

int ContextModel::scanMostFrequent(const ContextMatch& match, int row) const {
    int bestColour = 0;
    uint32_t bestCount = 0;
    if (row == 0) {
        for (int c = 0; c < colours_; ++c) {
            if (order0_[c] > bestCount) {
                bestCount = order0_[c];
                bestColour = c;
            }
        }
        return bestColour;
    }
    for (uint32_t index = match.heads[row]; index != noEntry;) {
        const ColourEntry& entry = store_.entry(index);
        uint32_t count = entry.count();
        // The list is not sorted by colour, so the tie rule is tested here; row 0 gets it from its
        // ascending loop and strict comparison.
        if (count > bestCount || (count == bestCount && entry.colour() < bestColour)) {
            bestCount = count;
            bestColour = entry.colour();
        }
        index = entry.next;
    }
    return bestColour;
}

uint32_t ContextModel::countBelow(const ContextMatch& match, int row, int s, int p) const {
    uint32_t sum = 0;
    if (row == 0) {
        for (int c = 0; c < colours_; ++c) {
            // With p = 5 and s = 3 the sum takes colours 5, 1 and 2, whose indexes are 0, 1 and 2;
            // colour 0 has index 5 and is left out.
            if (swappedIndex(c, p) < s) sum += order0_[c];
        }
        return sum;
    }
    for (uint32_t index = match.heads[row]; index != noEntry;) {
        const ColourEntry& entry = store_.entry(index);
        if (swappedIndex(entry.colour(), p) < s) sum += entry.count();
        index = entry.next;
    }
    return sum;
}

}  // namespace tesmar
