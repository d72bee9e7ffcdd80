#include "format2/format2_analysis.h"

#include <algorithm>
#include <array>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "parallel/quiet_thread.h"

namespace tesmar {

namespace {

// log2(n) in 1/256 units for n >= 1: the leading bit's place, the mantissa
// interpolated linearly.
int64_t log2Fixed(uint64_t n) {
    int msb = 63 - __builtin_clzll(n);
    const uint64_t mantissa = msb >= 8 ? (n >> (msb - 8)) : (n << (8 - msb));
    return int64_t(msb) * 256 + int64_t(mantissa) - 256;
}

// The period along one axis: for each shift d in 1..min(256, side / 2) + 1
// the share r(d) of sampled pixels equal to the pixel d before them (on 20
// fractional bits, rounded down); a period stands out from its neighbours by
// r(d) - max(r(d - 1), r(d + 1)). The smallest d whose prominence reaches
// 3/4 of the largest wins (a tile size rather than its multiples), when the
// largest is at least 1/256; else 1. equalAt(d): the number of sampled pixels
// equal to the one d before them and the number compared.
template <typename EqualAt>
int axisPeriod(int side, EqualAt equalAt) {
    const int last = std::min(256, side / 2) + 1;
    if (last < 3) return 1;
    std::vector<int64_t> share(size_t(last) + 1, 0);
    for (int d = 1; d <= last; ++d) {
        const auto [equal, total] = equalAt(d);
        share[size_t(d)] = total > 0 ? (equal << 20) / total : 0;
    }
    std::vector<int64_t> prominence(size_t(last), 0);
    int64_t largest = 0;
    for (int d = 2; d < last; ++d) {
        prominence[size_t(d)] = share[size_t(d)] - std::max(share[size_t(d) - 1], share[size_t(d) + 1]);
        largest = std::max(largest, prominence[size_t(d)]);
    }
    if (largest < (int64_t(1) << 12)) return 1;
    for (int d = 2; d < last; ++d) {
        if (4 * prominence[size_t(d)] >= 3 * largest) return d;
    }
    return 1;
}

// The cost of coding rows 0..rows-1 of image with the 2.1 model on tree, in
// 1/256 bits: 16 x 256 - log2Fixed(P(the bit coded)) per decision.
int64_t sampleCost(const PixelPlane& image, int rows, const uint8_t* paletteBgr, const format2::ColourTree& tree,
                   format2::TilePeriods periods) {
    format2::PixelModel21 model(image.width, rows, paletteBgr, tree, periods);
    int64_t cost = 0;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = &image.pixels[size_t(y) * size_t(image.width)];
        for (int x = 0; x < image.width; ++x) {
            model.beginPixel(x, y);
            const uint32_t path = tree.colourPath[row[x]];
            for (int d = 0; !model.pixelDone(); ++d) {
                const int bit = int(path >> (15 - d)) & 1;
                const uint32_t p1 = model.predict();
                cost += 16 * 256 - log2Fixed(bit != 0 ? p1 : 65536 - p1);
                model.update(bit);
            }
            model.endPixel();
        }
    }
    return cost;
}

}  // namespace

bool indexTreePays(const PixelPlane& image, const uint8_t* paletteBgr, const std::vector<uint64_t>& weight,
                   format2::TilePeriods periods, int threads) {
    const int rows = std::min(image.height, std::max((image.height + 7) / 8, (4096 + image.width - 1) / image.width));
    const format2::ColourTree byColour = format2::buildColourTree(paletteBgr, weight);
    const format2::ColourTree byIndex = format2::buildColourTree(paletteBgr, weight, true);
    const auto serial = [&] {
        return sampleCost(image, rows, paletteBgr, byIndex, periods) <
               sampleCost(image, rows, paletteBgr, byColour, periods);
    };
    if (threads < 2) return serial();
    // The two runs share nothing: the index-order one on a thread of its own.
    int64_t indexCost = 0;
    std::exception_ptr failure;
    std::thread other;
    try {
        other = startQuietThread([&] {
            try {
                indexCost = sampleCost(image, rows, paletteBgr, byIndex, periods);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        return serial();  // out of threads: one after the other
    }
    int64_t colourCost = 0;
    try {
        colourCost = sampleCost(image, rows, paletteBgr, byColour, periods);
    } catch (...) {
        other.join();
        throw;
    }
    other.join();
    if (failure) std::rethrow_exception(failure);
    return indexCost < colourCost;
}

bool frequencyTreePays(const std::vector<uint64_t>& seen, FormatVersion version) {
    // n log2 U - (n log2 n - sum c log2 c) >= 3n, in 1/256 bits.
    int64_t total = 0, used = 0, sum = 0;
    for (uint64_t c : seen) {
        if (c == 0) continue;
        total += int64_t(c);
        ++used;
        sum += int64_t(c) * log2Fixed(c);
    }
    if (version != FormatVersion::v2_0 && total < 128 * used) return false;
    const int64_t entropyBits = total * log2Fixed(uint64_t(total)) - sum;
    return total * log2Fixed(uint64_t(used)) - entropyBits >= 3 * 256 * total;
}

format2::TilePeriods detectTilePeriods(const PixelPlane& image) {
    const int w = image.width, h = image.height;
    // About 32768 * 256 comparisons per axis: an odd step (every row or
    // column of a period is sampled).
    const int64_t pixels = int64_t(w) * h;
    const int step = int(std::max<int64_t>(1, pixels / 32768)) | 1;
    const uint8_t* p = image.pixels.data();
    format2::TilePeriods periods;
    // Along the rows: every step-th row, each compared with itself shifted.
    periods.x = axisPeriod(w, [&](int d) {
        int64_t equal = 0, total = 0;
        for (int y = 0; y < h; y += step) {
            const uint8_t* row = p + size_t(y) * size_t(w);
            int same = 0;  // at most w
            for (int x = d; x < w; ++x) same += row[x] == row[x - d] ? 1 : 0;
            equal += same;
            total += w - d;
        }
        return std::pair<int64_t, int64_t>(equal, total);
    });
    // Along the columns: every step-th column, row by row in memory order.
    const int columns = (w + step - 1) / step;
    periods.y = axisPeriod(h, [&](int d) {
        int64_t equal = 0;
        for (int y = d; y < h; ++y) {
            const uint8_t* row = p + size_t(y) * size_t(w);
            const uint8_t* above = row - size_t(d) * size_t(w);
            int same = 0;  // at most w
            for (int x = 0; x < w; x += step) same += row[x] == above[x] ? 1 : 0;
            equal += same;
        }
        return std::pair<int64_t, int64_t>(equal, int64_t(columns) * (h - d));
    });
    return periods;
}

format2::TilePeriods bandTilePeriods(const PixelPlane& image, int bandHeight) {
    constexpr int longest = 256;
    if (image.width <= longest && bandHeight <= longest) return {image.width, bandHeight};
    format2::TilePeriods periods = detectTilePeriods(image);
    if (image.width <= longest) periods.x = image.width;
    if (bandHeight <= longest) periods.y = bandHeight;
    return periods;
}

}  // namespace tesmar
