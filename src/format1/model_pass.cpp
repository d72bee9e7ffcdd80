// The model creation pass and the choice of the sixteen-colour renumbering.

#include "format1/model_pass.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/messages.h"
#include "format1/context_lanes.h"

namespace tesmar {

namespace {

// Cost of predicting a colour that will be coded as number j, and the numbers
// handed out by rank of miss count (rank weight j = position cost of rank number j).
constexpr int32_t positionCost[16] = {0, 6, 6, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7, 7};
constexpr int32_t rankWeight[15] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7};
constexpr uint8_t rankNumber[15] = {7, 8, 6, 9, 5, 10, 4, 11, 3, 12, 2, 13, 1, 14, 15};

// The colours other than excluded, by miss count descending, ties in colour order.
std::vector<int> rankByMisses(const std::array<int32_t, 16>& missCount, int excluded) {
    std::vector<int> order;
    for (int c = 0; c < 16; ++c) {
        if (c != excluded) order.push_back(c);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return missCount[size_t(a)] > missCount[size_t(b)]; });
    return order;
}

}  // namespace

Renumbering chooseColourRenumbering(const std::array<int32_t, 16>& missCount, const std::array<int32_t, 16>& missCost) {
    int chosen = 0;
    int32_t bestCost = 2147483647;
    for (int k = 0; k < 16; ++k) {
        std::vector<int> ranked = rankByMisses(missCount, k);
        int32_t cost = missCost[size_t(k)];
        for (size_t j = 0; j < 15; ++j) cost += missCount[size_t(ranked[j])] * rankWeight[j];
        if (cost < bestCost) {
            bestCost = cost;
            chosen = k;
        }
    }
    Renumbering renumbering{};
    renumbering[size_t(chosen)] = 0;
    std::vector<int> ranked = rankByMisses(missCount, chosen);
    for (size_t j = 0; j < 15; ++j) renumbering[size_t(ranked[j])] = rankNumber[j];
    return renumbering;
}

ColourOrder colourOrderOf(const Renumbering& renumbering) {
    ColourOrder order{};
    for (int c = 0; c < 16; ++c) order[renumbering[size_t(c)]] = uint8_t(c);
    return order;
}

PixelPlane renumberedPlane(const PixelPlane& plane, const Renumbering& renumbering) {
    PixelPlane coded = plane;
    for (uint8_t& pixel : coded.pixels) pixel = renumbering[pixel];
    return coded;
}

namespace {

// Each pixel's record from what the lanes found, a row at a time into sink;
// for sixteen-colour 1.1 also the misses of the colour coded first.
class RecordsFromFindings final : public FindingsReader {
public:
    RecordsFromFindings(const PixelPlane& plane, bool countMisses, RecordSink& sink, Console& console)
        : plane_(plane), countMisses_(countMisses), sink_(sink), console_(console), records_(size_t(plane.width)) {}

    void pixel(int x, int y, const PixelFindings& found) override {
        // The depth: 0 before the first pixel, else the longest run of
        // context lengths 2, 3, ... that had all occurred, plus 1.
        PixelRecord& record = records_[size_t(x)];
        record.frequency.fill(0.0f);
        int depth = 0;
        if (found.frequency(1) >= 0.0f) {
            for (depth = 1; depth < 7 && found.frequency(depth + 1) >= 0.0f;) ++depth;
        }
        record.depth = depth;
        for (int r = 0; r < depth; ++r) record.frequency[size_t(r)] = found.frequency(r + 1);
        if (countMisses_) {
            const int c = plane_.pixels[size_t(y) * size_t(plane_.width) + size_t(x)];
            const int predicted = depth == 0 ? 0 : found.leader(depth);
            if (predicted != c) {
                ++missCount[size_t(c)];
                missCost[size_t(c)] += positionCost[predicted];
            }
        }
    }

    void rowDone(int y) override {
        sink_.append(records_.data(), records_.size());
        printRowProgress(console_, y);
    }

    std::array<int32_t, 16> missCount{};
    std::array<int32_t, 16> missCost{};

private:
    const PixelPlane& plane_;
    bool countMisses_;
    RecordSink& sink_;
    Console& console_;
    std::vector<PixelRecord> records_;
};

}  // namespace

ModelPassResult buildPixelRecords(const PixelPlane& plane, int colours, FormatVersion version, RecordSink& sink,
                                  Console& console, size_t nodeLimit, int threads) {
    console.write(msg::creatingModelHeader);
    sink.begin();
    const bool countMisses = hasColourOrder(version, colours);
    RecordsFromFindings reader(plane, countMisses, sink, console);
    size_t storeNodes = 0;
    {
        ContextLanes lanes(plane, colours, countMisses, nodeLimit, threads);
        lanes.run(reader);
        storeNodes = lanes.nodesInUse();
    }
    ModelPassResult result;
    result.storeNodes = storeNodes;
    if (countMisses) result.renumbering = chooseColourRenumbering(reader.missCount, reader.missCost);
    result.records = sink.collect();
    return result;
}

}  // namespace tesmar
