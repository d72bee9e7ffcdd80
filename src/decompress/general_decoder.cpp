/*
 * Decodes the pixels of a 1.x stream by rebuilding, pixel by pixel, the statistics and bounds the
 * encoder used. For each pixel the context gives up to seven rows of counts, the coder gives a
 * target, and the colour whose interval holds that target is the pixel. The most frequent colour
 * is tried first, and findInterval searches all colours only if that fails. The colour then goes
 * into the plane, the coder and the model, in raster order, because later contexts depend on it.
 */
#include "decompress/general_decoder.h"

#include <utility>

#include "model/mixture.h"
#include "model/statistics.h"

namespace tesmar {

namespace {

struct Interval {
    int index;
    uint32_t low, high;
};

// The interval index whose bounds hold target, by binary search. rows[k] are
// cumulative: rows[k][j] counts the indices 0..j of row k.
Interval findInterval(uint32_t target, const double* w, int n, double reciprocalColours, int colours,
                      const uint32_t (*rows)[256], const uint32_t* totals) {
    // F(i) needs the counts of indices 0..i-1, and the rows include their own index, hence i - 1.
    auto bound = [&](int i) {
        return mixtureBound(w, n, reciprocalColours, i, [&](int k) { return rows[k][i - 1]; }, totals);
    };
    // No half-open interval reaches 2^24, so this target goes to the last index.
    if (target == predictionTotal) return {colours - 1, bound(colours - 1), predictionTotal};
    // F is non-decreasing with F(0) = 0 <= target < F(colours) = 2^24.
    int lo = -1;
    // The answer stays strictly between lo and hi. With 16 colours the first probe is 7; a target
    // below F(7) makes hi 7 and the next probe 3.
    int hi = colours;
    for (;;) {
        const int mid = (lo + hi) / 2;
        const uint32_t low = bound(mid);
        if (target < low) {
            hi = mid;
            continue;
        }
        const uint32_t high = bound(mid + 1);
        // An index with equal bounds is never returned: a target at that value moves the search
        // up.
        if (target < high) return {mid, low, high};
        lo = mid;
    }
}

}  // namespace

// The plane must already have its final width and height, which drive the loops.
void decodePixelsGeneral(ArithmeticDecoder& decoder, PixelPlane& plane, const LambdaTable& weights,
                         FormatVersion version, int colours, Console& console, size_t nodeLimit,
                         int firstReportedRow) {
    const double reciprocalColours = 1.0 / double(colours);
    const bool frontMostFrequent = version == FormatVersion::v1_1;
    ContextModel model(colours, nodeLimit);
    uint32_t rows[7][256];
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            Neighbourhood k = gatherNeighbourhood(plane, x, y);
            const ContextMatch match = model.gatherStatistics(k);
            const int n = match.depth;
            const double* w = weights[size_t(n)].data();
            const uint32_t* totals = match.totals.data();
            const uint32_t target = decoder.decodeTarget(predictionTotal);
            // Needed for both versions: in 1.1 it defines the index order, otherwise it is only a
            // first guess that cannot change the result.
            const int p = model.mostFrequentColour(match);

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
                uint32_t below[7];
                uint32_t belowNext[7];
                for (int r = 0; r < n; ++r) {
                    const IntervalCounts counts = model.intervalCounts(match, r, p, 0);
                    below[r] = counts.below;
                    belowNext[r] = counts.below + counts.count;
                }
                const uint32_t low =
                    mixtureBound(w, n, reciprocalColours, p, [&](int r) { return below[r]; }, totals);
                const uint32_t high =
                    mixtureBound(w, n, reciprocalColours, p + 1, [&](int r) { return belowNext[r]; }, totals);
                if (low <= target && target < high) {
                    found = {p, low, high};
                    settled = true;
                }
            }
            if (!settled) {
                // Full rows are built only when the first try misses. At depth 0 there are none
                // and the search runs on the uniform term.
                for (int r = 0; r < n; ++r) {
                    uint32_t* row = rows[r];
                    model.fillRow(match, r, row);
                    // The swap must come before the summing: counts 2, 5, 1 with p = 1 become 5,
                    // 2, 1 and then the sums 5, 7, 8.
                    if (frontMostFrequent) std::swap(row[0], row[p]);
                    for (int j = 1; j < colours; ++j) row[j] += row[j - 1];
                }
                found = findInterval(target, w, n, reciprocalColours, colours, rows, totals);
            }
            const int colour = frontMostFrequent ? swappedIndex(found.index, p) : found.index;
            plane.setPixel(x, y, uint8_t(colour));
            // Completes the step begun by decodeTarget and must get the bounds the encoder used,
            // or later targets go wrong.
            decoder.decodeInterval(found.low, found.high, predictionTotal);

            k[8] = uint8_t(colour);
            // Positions outside the image read pixel (0, 0), which was not yet
            // decoded when the neighbourhood was gathered.
            if (x == 0 && y == 0) k.fill(uint8_t(colour));
            model.updateStatistics(match, k, colour);
        }
        // Earlier rows are decoded all the same, just not reported.
        if (y >= firstReportedRow) printRowProgress(console, y);
    }
}

}  // namespace tesmar
