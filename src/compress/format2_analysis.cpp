#include "compress/format2_analysis.h"

#include <algorithm>
#include <array>

namespace tesmar {

namespace {

constexpr std::array<int, 7> candidates = {1, 8, 16, 24, 32, 48, 64};

// log2(n) in 1/256 units for n >= 1: the leading bit's place, the mantissa
// interpolated linearly.
int64_t log2Fixed(uint64_t n) {
    int msb = 63 - __builtin_clzll(n);
    const uint64_t mantissa = msb >= 8 ? (n >> (msb - 8)) : (n << (8 - msb));
    return int64_t(msb) * 256 + int64_t(mantissa) - 256;
}

struct Sampler {
    const Format2Image& image;
    int rowStep = 1;
    int usedColours = 1;
    std::vector<uint32_t> counts;

    // Adaptive code length (1/256 bits) of the sampled pixels with one
    // Krichevsky-Trofimov estimate per cell (x mod px, y mod py).
    int64_t cost(int px, int py) {
        const size_t colours = size_t(image.colours);
        const size_t cells = size_t(px) * size_t(py);
        counts.assign(cells * (colours + 1), 0);
        int64_t total = 0;
        for (int y = 0; y < image.height; y += rowStep) {
            const uint8_t* row = &image.pixels[size_t(y) * size_t(image.width)];
            const size_t cellRow = size_t(y % py) * size_t(px);
            for (int x = 0; x < image.width; ++x) {
                uint32_t* cell = &counts[(cellRow + size_t(x % px)) * (colours + 1)];
                total += log2Fixed(2 * uint64_t(cell[colours]) + uint64_t(usedColours)) -
                         log2Fixed(2 * uint64_t(cell[row[x]]) + 1);
                ++cell[row[x]];
                ++cell[colours];
            }
        }
        return total;
    }

};

}  // namespace

bool frequencyTreePays(const std::vector<uint64_t>& seen) {
    // n log2 U - (n log2 n - sum c log2 c) >= 3n, in 1/256 bits.
    int64_t total = 0, used = 0, sum = 0;
    for (uint64_t c : seen) {
        if (c == 0) continue;
        total += int64_t(c);
        ++used;
        sum += int64_t(c) * log2Fixed(c);
    }
    const int64_t entropyBits = total * log2Fixed(uint64_t(total)) - sum;
    return total * log2Fixed(uint64_t(used)) - entropyBits >= 3 * 256 * total;
}

model2::TilePeriods detectTilePeriods(const Format2Image& image) {
    Sampler sampler{image};
    std::vector<uint8_t> used(size_t(image.colours), 0);
    for (uint8_t p : image.pixels) used[p] = 1;
    sampler.usedColours = int(std::count(used.begin(), used.end(), 1));
    // About 131072 sampled pixels, an odd row step so that every row of a
    // period is sampled.
    const int64_t pixels = int64_t(image.width) * image.height;
    sampler.rowStep = int(std::max<int64_t>(1, pixels / 131072)) | 1;
    // Square tiles first, then each side on its own; the first of equal
    // costs wins, no period when none pays.
    const auto fits = [&](int p, int side) { return p == 1 || p <= side / 2; };
    model2::TilePeriods periods;
    int64_t lowest = sampler.cost(1, 1);
    for (int p : candidates) {
        if (p == 1 || !fits(p, image.width) || !fits(p, image.height)) continue;
        const int64_t c = sampler.cost(p, p);
        if (c < lowest) {
            lowest = c;
            periods = {p, p};
        }
    }
    for (int axis = 0; axis < 2; ++axis) {
        const model2::TilePeriods start = periods;
        for (int p : candidates) {
            model2::TilePeriods trial = start;
            (axis == 0 ? trial.x : trial.y) = p;
            if (!fits(p, axis == 0 ? image.width : image.height) || (trial.x == start.x && trial.y == start.y)) continue;
            const int64_t c = sampler.cost(trial.x, trial.y);
            if (c < lowest) {
                lowest = c;
                periods = trial;
            }
        }
    }
    return periods;
}

}  // namespace tesmar
