// The general decoding path: the most frequent colour's interval first, then a
// search over groups of sixteen indices and within the group found.

#include "format1/general_decoder.h"

#include "format1/colour_interval.h"

namespace tesmar {

namespace {

struct Interval {
    int index;
    uint32_t low, high;
};

// The interval index whose bounds hold target: first the group of sixteen
// indices, then the index within it, from running sums of that group only.
// F is non-decreasing (all weights are at least 0) with F(0) = 0 and
// F(colours) = 2^24, so exactly one index i has F(i) <= target < F(i+1),
// whichever way it is searched for; a target of 2^24 takes the last index,
// with the interval [F(colours - 1), 2^24).
Interval findInterval(uint32_t target, const double* w, int n, double reciprocalColours, int colours,
                      const ContextModel& model, const ContextMatch& match, int p) {
    constexpr int groupSize = 16;
    const uint32_t* totals = match.totals.data();
    const int groups = colours / groupSize;
    const bool last = target == predictionTotal;
    int group = groups - 1;
    uint32_t base[7] = {};  // row k's counts below the group
    // Bounds already known at both ends of the range searched.
    uint32_t lowBound = 0;
    uint32_t highBound = predictionTotal;
    if (groups > 1) {
        uint32_t cumulative[7][17];
        for (int r = 0; r < n; ++r) {
            uint32_t sums[16];
            model.indexGroupSums(match, r, p, sums);
            cumulative[r][0] = 0;
            for (int g = 0; g < groups; ++g) cumulative[r][g + 1] = cumulative[r][g] + sums[g];
        }
        if (!last) {
            int lo = 0;  // F(16 lo) = lowBound <= target < F(16 hi) = highBound
            int hi = groups;
            while (hi - lo > 1) {
                const int mid = (lo + hi) / 2;
                const uint32_t bound = mixtureBound(
                    w, n, reciprocalColours, groupSize * mid, [&](int k) { return cumulative[k][mid]; }, totals);
                if (target < bound) {
                    hi = mid;
                    highBound = bound;
                } else {
                    lo = mid;
                    lowBound = bound;
                }
            }
            group = lo;
        }
        for (int r = 0; r < n; ++r) base[r] = cumulative[r][group];
    }
    uint32_t below[7][17];
    for (int r = 0; r < n; ++r) {
        uint32_t counts[16];
        model.indexGroupCounts(match, r, p, group, counts);
        below[r][0] = base[r];
        for (int j = 0; j < groupSize; ++j) below[r][j + 1] = below[r][j] + counts[j];
    }
    const int first = group * groupSize;
    auto bound = [&](int j) {
        return mixtureBound(
            w, n, reciprocalColours, first + j, [&](int k) { return below[k][j]; }, totals);
    };
    if (last) return {colours - 1, bound(groupSize - 1), predictionTotal};
    int lo = 0;  // F(first + lo) = lowBound <= target < F(first + hi) = highBound
    int hi = groupSize;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        const uint32_t value = bound(mid);
        if (target < value) {
            hi = mid;
            highBound = value;
        } else {
            lo = mid;
            lowBound = value;
        }
    }
    return {first + lo, lowBound, highBound};
}

}  // namespace

void decodePixelsGeneral(ArithmeticDecoder& decoder, PixelPlane& plane, const LambdaTable& weights,
                         FormatVersion version, int colours, Console& console, size_t nodeLimit, int firstReportedRow) {
    const double reciprocalColours = 1.0 / double(colours);
    const bool frontMostFrequent = frontsMostFrequentColour(version);
    ContextModel model(colours, nodeLimit);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            Neighbourhood k = gatherNeighbourhood(plane, x, y);
            const ContextMatch match = model.gatherStatistics(k);
            const int n = match.depth;
            const double* w = weights[size_t(n)].data();
            const uint32_t* totals = match.totals.data();
            const uint32_t target = decoder.decodeTarget(predictionTotal);
            const int p = model.mostFrequentColour(match);
            // The next pixel's contexts, in the likely case that this one is
            // the most frequent colour: their slots load while this pixel is
            // decoded, instead of after it.
            if (x + 1 < plane.width) {
                Neighbourhood next = gatherNeighbourhood(plane, x + 1, y);
                next[7] = uint8_t(p);
                model.prefetchContexts(next);
            }

            Interval found{};
            bool settled = false;
            if (frontMostFrequent) {
                // The most frequent colour takes index 0: one bound decides it.
                const uint32_t threshold = mixtureBound(
                    w, n, reciprocalColours, 1, [&](int r) { return model.countOf(match, r, p); }, totals);
                if (target < threshold) {
                    found = {0, 0, threshold};
                    settled = true;
                }
            } else if (target != predictionTotal) {
                // The most frequent colour's own interval, from its running sum
                // and count alone; a target of 2^24 takes the search's last index.
                const IntervalBounds interval = colourInterval(model, match, w, reciprocalColours, p, 0);
                if (interval.low <= target && target < interval.high) {
                    found = {p, interval.low, interval.high};
                    settled = true;
                }
            }
            if (!settled) {
                found = findInterval(target, w, n, reciprocalColours, colours, model, match, frontMostFrequent ? p : 0);
            }
            const int colour = frontMostFrequent ? swappedIndex(found.index, p) : found.index;
            plane.setPixel(x, y, uint8_t(colour));
            decoder.decodeInterval(found.low, found.high, predictionTotal);

            k[8] = uint8_t(colour);
            // Positions outside the image read pixel (0, 0), which was not yet
            // decoded when the neighbourhood was gathered.
            if (x == 0 && y == 0) k.fill(uint8_t(colour));
            model.updateStatistics(match, k, colour);
        }
        if (y >= firstReportedRow) printRowProgress(console, y);
    }
}

}  // namespace tesmar
