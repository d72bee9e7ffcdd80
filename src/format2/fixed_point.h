// The fixed-point primitives of format 2.0: squash (logistic), stretch (its
// inverse), the adaptive probability counters and the bit-history states.
// Everything is integer arithmetic, so every build codes the same bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tesmar::format2 {

// Logits are kept in 1/256 units ("stretch domain"). squash maps a logit x to
// the probability 65536 / (1 + e^(-x/256)) on 16 bits, in 1..65535, by linear
// interpolation between 49 knots at x = -3072, -2944, .., 3072 (step 128):
// knot j holds round(65536 / (1 + e^(-(j - 24) / 2))) clamped to 1..65535.
inline constexpr std::array<int32_t, 49> squashKnots = {
    1,     1,     1,     2,     3,     5,     8,     13,    22,    36,    60,    98,    162,
    267,   439,   720,   1179,  1921,  3108,  4971,  7812,  11955, 17625, 24743, 32768, 40793,
    47911, 53581, 57724, 60565, 62428, 63615, 64357, 64816, 65097, 65269, 65374, 65438, 65476,
    65500, 65514, 65523, 65528, 65531, 65533, 65534, 65535, 65535, 65535};

// x clamped to -3072..3071 first; the result is (knot[j] * (128 - f) +
// knot[j + 1] * f + 64) >> 7 with j = (x + 3072) >> 7, f = (x + 3072) & 127,
// clamped to 1..65535.
constexpr int32_t squash(int32_t x) {
    if (x < -3072) x = -3072;
    if (x > 3071) x = 3071;
    const int32_t j = (x + 3072) >> 7;
    const int32_t f = (x + 3072) & 127;
    int32_t p = (squashKnots[size_t(j)] * (128 - f) + squashKnots[size_t(j) + 1] * f + 64) >> 7;
    if (p < 1) p = 1;
    if (p > 65535) p = 65535;
    return p;
}

// squash for every logit -3072..3071, looked up (the same values).
struct SquashTable {
    std::array<uint16_t, 6144> value{};
    constexpr SquashTable() {
        for (int x = -3072; x < 3072; ++x) value[size_t(x + 3072)] = uint16_t(squash(x));
    }
};
inline constexpr SquashTable squashTable{};

inline int32_t squashFast(int32_t x) {
    if (x < -3072) x = -3072;
    if (x > 3071) x = 3071;
    return squashTable.value[size_t(x + 3072)];
}

// stretch of a 12-bit probability p12 (below 2^12): the inverse of squash on the
// logits -2047..2047. For x = -2047 up to 2047, every p12 from one above the
// previous x's value v(x - 1) up to v(x) = squash(x) >> 4 maps to x (the first
// x starts at p12 = 0); p12 above v(2047) map to 2047.
struct StretchTable {
    std::array<int16_t, 4096> value{};
    constexpr StretchTable() {
        int next = 0;
        for (int x = -2047; x <= 2047; ++x) {
            const int v = squash(x) >> 4;
            for (; next <= v; ++next) value[size_t(next)] = int16_t(x);
        }
        for (; next < 4096; ++next) value[size_t(next)] = 2047;
    }
};
inline constexpr StretchTable stretchTable{};

// p16 (0..65535) -> logit -2047..2047 through its top 12 bits.
inline int32_t stretch16(uint32_t p16) { return stretchTable.value[p16 >> 4]; }

// An adaptive probability with a count: bits 31..10 hold P(1) on 22 bits,
// bits 9..0 the number of updates n (capped at a limit). An update moves the
// probability by (target - p) * reciprocal[n] >> 16, target 0 or 2^22 - 1,
// reciprocal[n] = 131072 / (2n + 3) (integer division): the share 1/(n + 1.5).
inline constexpr std::array<int32_t, 1024> makeReciprocals() {
    std::array<int32_t, 1024> r{};
    for (int n = 0; n < 1024; ++n) r[size_t(n)] = 131072 / (2 * n + 3);
    return r;
}
inline constexpr std::array<int32_t, 1024> reciprocals = makeReciprocals();

struct Counter {
    uint32_t value = 1u << 31;  // P(1) = 1/2, n = 0

    uint32_t p16() const { return value >> 16; }
    void update(int bit, uint32_t limit) {
        const uint32_t n = value & 1023;
        const int64_t p = int64_t(value >> 10);
        const int64_t target = bit != 0 ? (int64_t(1) << 22) - 1 : 0;
        const int64_t moved = p + (((target - p) * reciprocals[n]) >> 16);
        value = (uint32_t(moved) << 10) | (n < limit ? n + 1 : n);
    }
};

// A bit history in one byte: the low nibble counts zeros n0, the high nibble
// ones n1, 0..15 each. Seeing bit b adds one to n_b (at most 15) and, when the
// other count exceeds 2, sets it to (other >> 1) + 1: old evidence against a
// new run fades quickly.
struct HistoryTable {
    std::array<std::array<uint8_t, 2>, 256> next{};
    constexpr HistoryTable() {
        for (int s = 0; s < 256; ++s) {
            for (int b = 0; b < 2; ++b) {
                int n[2] = {s & 15, s >> 4};
                if (n[b] < 15) ++n[b];
                if (n[1 - b] > 2) n[1 - b] = (n[1 - b] >> 1) + 1;
                next[size_t(s)][size_t(b)] = uint8_t(n[0] | (n[1] << 4));
            }
        }
    }
};
inline constexpr HistoryTable historyTable{};

// The counter a history starts its state map entry with: P(1) =
// (2 n1 + 1) / (2 (n0 + n1) + 2) on 22 bits, i.e. ((2 n1 + 1) << 21) / (n0 + n1 + 1), n = 0.
constexpr uint32_t historyPrior(int state) {
    const uint32_t n0 = uint32_t(state & 15), n1 = uint32_t(state >> 4);
    return (((2 * n1 + 1) << 21) / (n0 + n1 + 1)) << 10;
}

// The least b with 2^b >= n (0 for n <= 1): sizes of the tables.
constexpr int ceilLog2(uint64_t n) {
    int b = 0;
    while ((uint64_t(1) << b) < n) ++b;
    return b;
}

}  // namespace tesmar::format2
