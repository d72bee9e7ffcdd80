// Gathering and counting the pixel statistics over the context store, and the
// row queries (counts, running sums, most frequent colour) both coder sides use.

#include "format1/statistics.h"

#include <algorithm>

namespace tesmar {

namespace {

// Sum of the counts of colours 0..x-1 of a dense block.
uint32_t denseBelow(const uint32_t* block, const DenseLayout& layout, int x) {
    uint32_t sum = 0;
    int start = 0;
    if (layout.grouped()) {
        const uint32_t* groups = block + layout.groupsOffset();
        const int whole = x / DenseLayout::groupSize;
        for (int g = 0; g < whole; ++g) sum += groups[g];
        start = whole * DenseLayout::groupSize;
    }
    for (int c = start; c < x; ++c) sum += block[c];
    return sum;
}

// The lowest colour with the highest count among a block's counts: the
// highest count first (a loop the compiler makes vector operations), then
// the first colour that has it.
template <int colours>
int scanLeaderOf(const uint32_t* block) {
    // Counts stay below 2^24: signed comparisons, which the vector units have.
    int32_t highest = 0;
    for (int c = 0; c < colours; ++c) highest = std::max(highest, int32_t(block[c]));
    int best = 0;
    while (int32_t(block[best]) != highest) ++best;
    return best;
}
// A fixed count of sixteen lets the compiler unroll the scans.
int scanLeader(const uint32_t* block, int colours) {
    return colours == 16 ? scanLeaderOf<16>(block) : scanLeaderOf<256>(block);
}

// The same, kept up to date in the grouped layout.
int denseLeader(const uint32_t* block, const DenseLayout& layout) {
    return layout.grouped() ? int(block[layout.leaderOffset()]) : scanLeader(block, layout.colours);
}

// Counts colour once more in a dense block; returns its new count.
uint32_t countDense(uint32_t* block, const DenseLayout& layout, int colour) {
    const uint32_t v = ++block[colour];
    if (layout.grouped()) {
        ++block[layout.groupsOffset() + size_t(colour / DenseLayout::groupSize)];
        // Counts only rise, so the leader changes only to the colour counted.
        uint32_t& leader = block[layout.leaderOffset()];
        const uint32_t leaderCount = block[leader];
        if (v > leaderCount || (v == leaderCount && uint32_t(colour) < leader)) leader = uint32_t(colour);
    }
    return v;
}

IntervalCounts denseIntervalCounts(const uint32_t* block, const DenseLayout& layout, int colour, int p) {
    const uint32_t count = block[colour];
    // Index order with p moved to the front: p, 1..p-1, 0, p+1..C-1.
    if (p == 0 || colour > p) return {denseBelow(block, layout, colour), count};
    if (colour == p) return {0, count};
    if (colour == 0) return {denseBelow(block, layout, p) - block[0] + block[p], count};
    return {block[p] + denseBelow(block, layout, colour) - block[0], count};
}

void setBest(ContextSlot& slot, int colour) {
    slot.countAndBest = (slot.countAndBest & countMask) | uint32_t(colour) << 24;
}

}  // namespace

ContextModel::ContextModel(int colours, size_t nodeLimit)
    : colours_(colours),
      listLimit_(colours == 16 ? 4 : 16),
      order0_(DenseLayout{colours}.words(), 0),
      store_(colours, nodeLimit) {}

ContextMatch ContextModel::gatherStatistics(const Neighbourhood& k) const {
    ContextMatch match;
    if (order0Total_ == 0) return match;
    match.totals[0] = order0Total_;
    const uint64_t full = packedContext(k);
    size_t hashes[8];
    for (int length = 2; length <= 7; ++length) {
        hashes[length] = ContextTable::hashOf(contextKey(full, length));
        store_.table(length).prefetch(hashes[length]);
    }
    const ContextSlot* slot = nullptr;
    for (int length = 2; length <= 7; ++length) {
        slot = store_.table(length).find(contextKey(full, length), hashes[length]);
        if (slot == nullptr) {
            match.depth = length - 1;
            return match;
        }
        match.totals[length - 1] = slot->count();
        match.heads[length - 1] = slot->colours;
        store_.prefetchColours(slot->colours);
        match.slots[length - 1] = slot;
    }
    match.depth = 7;
    match.bestColour = slot->bestColour();
    return match;
}

void ContextModel::prefetchContexts(const Neighbourhood& k) const {
    const uint64_t full = packedContext(k);
    for (int length = 2; length <= 7; ++length)
        store_.table(length).prefetch(ContextTable::hashOf(contextKey(full, length)));
}

void ContextModel::countInContexts(int first, int last, const uint64_t* keys, const size_t* hashes, int colour,
                                   bool leaders, ContextBefore* before) {
    // Longest first, so that whether the next length had occurred is known.
    bool longerOccurred = false;
    for (int length = last; length >= std::max(first, 2); --length) {
        const size_t j = size_t(length - first);
        bool inserted = false;
        ContextSlot& slot = store_.table(length).findOrInsert(keys[j], hashes[j], inserted);
        if (inserted) store_.countNode();
        ContextBefore& found = before[j];
        found.occurred = !inserted;
        found.total = slot.count();
        found.leader =
            leaders && !inserted && (length == last || !longerOccurred) ? uint32_t(leaderOf(slot.colours)) : 0;
        ++slot.countAndBest;
        found.count = countColour(slot, length, colour);
        longerOccurred = found.occurred;
    }
    if (first > 1) return;
    ContextBefore& found = before[0];
    found.occurred = order0Total_ > 0;
    found.total = order0Total_++;
    found.leader = leaders && found.occurred && (last == 1 || !longerOccurred)
                       ? uint32_t(denseLeader(order0_.data(), store_.layout()))
                       : 0;
    found.count = countDense(order0_.data(), store_.layout(), colour) - 1;
}

void ContextModel::updateStatistics(const Neighbourhood& k, int colour) { updateStatistics(ContextMatch{}, k, colour); }

std::array<uint32_t, 7> ContextModel::updateStatistics(const ContextMatch& match, const Neighbourhood& k, int colour) {
    std::array<uint32_t, 7> before{};
    ++order0Total_;
    before[0] = countDense(order0_.data(), store_.layout(), colour) - 1;
    const uint64_t full = packedContext(k);
    for (int length = 2; length <= 7; ++length) {
        ContextSlot* slot;
        if (length <= match.depth) {
            // Found by the gather; only inserting into a table moves its slots,
            // and only longer contexts than these can be new.
            slot = const_cast<ContextSlot*>(match.slots[length - 1]);
        } else {
            bool inserted = false;
            slot = &store_.table(length).findOrInsert(contextKey(full, length), inserted);
            if (inserted) store_.countNode();
        }
        ++slot->countAndBest;
        const uint32_t count = countColour(*slot, length, colour);
        if (length <= match.depth) before[size_t(length - 1)] = count;
    }
    return before;
}

// The counting of a colour in a context, inline where it takes most of a
// pass: every pixel counts six contexts.
inline uint32_t ContextModel::countColour(ContextSlot& slot, int length, int colour) {
    uint32_t before = 0;
    if (!isDense(slot.colours) && countListed(slot, length, colour, before)) return before;
    uint32_t* block = store_.dense(slot.colours);
    // A colour new to the context is a node in a block as in a list.
    if (block[colour] == 0) store_.countNode();
    const uint32_t v = countDense(block, store_.layout(), colour);
    const int best = slot.bestColour();
    // The best colour changes only when another colour passes it: ties keep
    // the colour that reached the count first.
    if (length == 7 && best != colour && block[best] < v) setBest(slot, colour);
    return v - 1;
}

inline bool ContextModel::countListed(ContextSlot& slot, int length, int colour, uint32_t& before) {
    // Lists are kept in descending order of count: the frequent colours are
    // found after a word or two, and a colour whose count rises changes
    // places with the first colour of its old count, so that the head stays
    // the colour that first reached the highest count (the tracked best of
    // a length-7 context).
    if (slot.colours == noColours) return addListed(slot, length, colour, 0);
    uint32_t* words = store_.lists().words(slot.colours);
    const int capacity = listCapacity(slot.colours);
    int runStart = 0;  // first word of the current run of equal counts
    int listed = 0;
    for (; listed < capacity && words[listed] != 0; ++listed) {
        const uint32_t word = words[listed];
        if (wordCount(word) != wordCount(words[runStart])) runStart = listed;
        if (wordColour(word) != colour) continue;
        before = wordCount(word);
        words[listed] = words[runStart];
        words[runStart] = word + 1;
        if (runStart == 0 && listed != 0 && length == 7) setBest(slot, colour);
        return true;
    }
    return addListed(slot, length, colour, listed);
}

bool ContextModel::addListed(ContextSlot& slot, int length, int colour, int listed) {
    ListPool& lists = store_.lists();
    if (slot.colours == noColours) {
        slot.colours = lists.allocate(0);
        store_.countNode();
        lists.words(slot.colours)[0] = uint32_t(colour) << 24 | 1;
        if (length == 7) setBest(slot, colour);
        return true;
    }
    if (listed >= listLimit_) {
        promote(slot);
        return false;
    }
    // A newcomer has the lowest count there is: it goes last.
    uint32_t* words = lists.words(slot.colours);
    const int capacity = listCapacity(slot.colours);
    if (listed == capacity) {
        const uint32_t larger = lists.allocate(listClass(slot.colours) + 1);
        uint32_t* moved = lists.words(larger);
        std::copy(words, words + capacity, moved);
        lists.release(slot.colours);
        slot.colours = larger;
        words = moved;
    }
    store_.countNode();
    words[listed] = uint32_t(colour) << 24 | 1;
    return true;
}

// Moves a context that is about to see one colour more than its list holds
// into a dense block; the caller then counts that colour there like any
// colour new to a block.
void ContextModel::promote(ContextSlot& slot) {
    const DenseLayout& layout = store_.layout();
    const uint32_t dense = store_.newDense();
    uint32_t* block = store_.dense(dense);
    const uint32_t* words = store_.lists().words(slot.colours);
    for (int i = 0; i < listCapacity(slot.colours) && words[i] != 0; ++i) {
        const int colour = wordColour(words[i]);
        block[colour] = wordCount(words[i]);
        if (layout.grouped()) block[layout.groupsOffset() + size_t(colour / DenseLayout::groupSize)] += block[colour];
    }
    if (layout.grouped()) block[layout.leaderOffset()] = uint32_t(scanLeader(block, colours_));
    store_.lists().release(slot.colours);
    slot.colours = dense;
}

const uint32_t* ContextModel::denseRow(const ContextMatch& match, int row) const {
    if (row == 0) return order0_.data();
    const uint32_t colours = match.heads[size_t(row)];
    return isDense(colours) ? store_.dense(colours) : nullptr;
}

uint32_t ContextModel::countOf(const ContextMatch& match, int row, int colour) const {
    if (const uint32_t* block = denseRow(match, row)) return block[colour];
    uint32_t count = 0;
    forEachListed(match, row, [&](int listed, uint32_t listedCount) {
        if (listed == colour) count = listedCount;
    });
    return count;
}

int ContextModel::scanMostFrequent(const ContextMatch& match, int row) const {
    if (row == 0) return denseLeader(order0_.data(), store_.layout());
    return leaderOf(match.heads[size_t(row)]);
}

int ContextModel::leaderOf(uint32_t colours) const {
    if (isDense(colours)) return denseLeader(store_.dense(colours), store_.layout());
    // The list's first run holds the colours of the highest count.
    const uint32_t* words = store_.lists().words(colours);
    const uint32_t bestCount = wordCount(words[0]);
    int bestColour = wordColour(words[0]);
    for (int i = 1; i < listCapacity(colours) && wordCount(words[i]) == bestCount; ++i) {
        bestColour = std::min(bestColour, wordColour(words[i]));
    }
    return bestColour;
}

IntervalCounts ContextModel::intervalCounts(const ContextMatch& match, int row, int colour, int p) const {
    if (const uint32_t* block = denseRow(match, row)) return denseIntervalCounts(block, store_.layout(), colour, p);
    const int s = swappedIndex(colour, p);
    IntervalCounts counts{0, 0};
    forEachListed(match, row, [&](int listed, uint32_t count) {
        if (listed == colour)
            counts.count = count;
        else if (swappedIndex(listed, p) < s)
            counts.below += count;
    });
    return counts;
}

void ContextModel::indexGroupSums(const ContextMatch& match, int row, int p, uint32_t* sums) const {
    const int groups = colours_ / DenseLayout::groupSize;
    if (const uint32_t* block = denseRow(match, row)) {
        const DenseLayout& layout = store_.layout();
        if (!layout.grouped()) {
            sums[0] = match.totals[size_t(row)];
            return;
        }
        std::copy(block + layout.groupsOffset(), block + layout.groupsOffset() + groups, sums);
        // Colours p and 0 trade places; only groups other than the first change.
        const int g = p / DenseLayout::groupSize;
        if (g != 0) {
            sums[0] = sums[0] - block[0] + block[p];
            sums[g] = sums[g] - block[p] + block[0];
        }
        return;
    }
    std::fill(sums, sums + groups, 0u);
    forEachListed(match, row,
                  [&](int listed, uint32_t count) { sums[swappedIndex(listed, p) / DenseLayout::groupSize] += count; });
}

void ContextModel::indexGroupCounts(const ContextMatch& match, int row, int p, int group, uint32_t* counts) const {
    const int first = group * DenseLayout::groupSize;
    if (const uint32_t* block = denseRow(match, row)) {
        std::copy(block + first, block + first + DenseLayout::groupSize, counts);
        // Index 0 holds colour p and index p colour 0.
        if (p != 0) {
            if (first == 0) counts[0] = block[p];
            if (p / DenseLayout::groupSize == group) counts[p - first] = block[0];
        }
        return;
    }
    std::fill(counts, counts + DenseLayout::groupSize, 0u);
    forEachListed(match, row, [&](int listed, uint32_t count) {
        const int at = swappedIndex(listed, p) - first;
        if (at >= 0 && at < DenseLayout::groupSize) counts[at] = count;
    });
}

}  // namespace tesmar
