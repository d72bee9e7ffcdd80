// Exact running sums in pieces: the E step's sums are formed in raster order,
// one rounding per addition, and a piece of pixels computed on another
// thread must add to them exactly as those additions would.
//
// While a running sum a lies in the binade [2^e, 2^(e+1)), every double there
// is a multiple of the unit u = 2^(e-52), so a + x rounds to a plus x rounded
// to a multiple of u; where x is exactly halfway between two multiples, to
// the one that leaves the sum an even number of units. A piece's additions
// are then a plus the piece's units times u, computed without knowing a but
// for the parity of its units, as long as the sum never leaves the binade. A
// thread guesses each chain's binade at its piece's start and sums the units
// for either parity; the caller, who knows the sum, takes them when the guess
// held and the sum stayed inside, and else adds the piece pixel by pixel.
// Either way the sum is the same bits.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace tesmar {

// Chains of the E step of depth n: a[0..n], then the code size: n + 2 <= 9.
inline constexpr int mostGridChains = 9;

// 2^52: a grid's units below it are exact integers in a double, and (x + 2^52)
// - 2^52 rounds x in [0, 2^52) to the nearest integer, halves to even.
inline constexpr double gridLimit = 4503599627370496.0;

// The binade guessed for each chain at a piece's start.
struct GridGuess {
    std::array<int, mostGridChains> exponents;   // e of [2^e, 2^(e+1))
    std::array<double, mostGridChains> scales;   // 2^(52 - e): an addend times it is in units
    std::array<bool, mostGridChains> guessed{};  // false: no guess (the piece is added pixel by pixel)
};

// What a thread found over a piece, for each chain.
struct GridSums {
    std::array<double, mostGridChains> units{};     // the addends' units, the sum's at the start even
    std::array<double, mostGridChains> oddUnits{};  // the same, the sum's at the start odd
    std::array<double, mostGridChains> largest{};   // the largest addend's units (0: every addend was 0)
    bool spoilt = false;                            // some addend was negative (no grid sum then)
};

// An addend's units v = x * scale (exact, the scale being a power of two)
// rounded to the nearest integer, halves to even, for v in [0, 2^52). (A v
// of 2^52 or more makes the piece's units too many for any sum in the
// binade, so it never needs rounding right.)
inline double gridRounded(double v) { return (v + gridLimit) - gridLimit; }

// One chain's grid sums, addend by addend, in step with the parity of the
// sum for either parity at the start. (The E step's writers take the
// quotients lane-wise first and come here only for pieces with halfway
// addends; the code size's chain, which waits on ln anyway, always.)
struct GridChain {
    double scale = 1.0;
    double units = 0.0;      // rounded halves to even
    double evenExtra = 0.0;  // what the halfway addends add beyond that, the start even
    double oddExtra = 0.0;   // the same, the start odd
    double lowest = 0.0;
    double largest = 0.0;

    void add(double x) {
        const double v = x * scale;
        const double r = gridRounded(v);
        if (v - r == 0.5 || v - r == -0.5) [[unlikely]] {
            evenExtra += halfway(v, units + evenExtra) - r;
            oddExtra += halfway(v, 1.0 + units + oddExtra) - r;
        }
        units += r;
        lowest = std::min(lowest, v);
        largest = std::max(largest, v);
    }
    // Into out's chain c; a negative addend spoils the piece.
    void store(GridSums& out, int c) const {
        out.units[size_t(c)] = units + evenExtra;
        out.oddUnits[size_t(c)] = units + oddExtra;
        out.largest[size_t(c)] = largest;
        out.spoilt = out.spoilt || lowest < 0.0;
    }

private:
    // The units added for a v halfway between two integers (v - 1/2 = k) to
    // a sum of `before` units: k or k + 1, whichever leaves the sum even.
    static double halfway(double v, double before) {
        const double k = v - 0.5;
        return std::fmod(before + k, 2.0) == 0.0 ? k : k + 1.0;
    }
};

// A guess from the sums expected at a piece's start (>= 0; 0 for none so
// far); a chain whose expected sum is 0 or too small for a grid is not guessed.
inline GridGuess guessGrid(const double* expected, int chains) {
    GridGuess guess{};
    guess.scales.fill(1.0);  // any scale tells whether a chain's addends are all 0
    for (int c = 0; c < chains; ++c) {
        const double sum = expected[c];
        if (!(sum >= 0x1p-900 && sum < 0x1p900)) continue;
        const int e = std::ilogb(sum);
        guess.exponents[size_t(c)] = e;
        guess.scales[size_t(c)] = std::ldexp(1.0, 52 - e);
        guess.guessed[size_t(c)] = true;
    }
    return guess;
}

// Adds a piece's sums to the running sums (chains 0..chains-1) and returns
// true when they hold for every chain: a sum of 0 with no addend above 0
// (and none that is not a number) stays 0, and else the guess is the sum's binade and the sum stays inside
// it. Returns false, changing nothing, when any chain's do not.
inline bool addGridSums(const GridSums& piece, const GridGuess& guess, int chains, double* const* sums) {
    if (piece.spoilt) return false;
    std::array<double, mostGridChains> added{};
    for (int c = 0; c < chains; ++c) {
        const double sum = *sums[c];
        const size_t i = size_t(c);
        if (sum == 0.0 && piece.largest[i] == 0.0 && piece.units[i] == 0.0) {
            added[i] = sum;
            continue;
        }
        if (!guess.guessed[i] || !(sum > 0.0) || std::ilogb(sum) != guess.exponents[i]) return false;
        const double start = sum * guess.scales[i];  // an integer in [2^52, 2^53)
        const double units = start + (std::fmod(start, 2.0) == 0.0 ? piece.units[i] : piece.oddUnits[i]);
        if (!(units < 2.0 * gridLimit)) return false;  // exact below 2^53
        added[i] = std::ldexp(units, guess.exponents[i] - 52);
    }
    for (int c = 0; c < chains; ++c) *sums[c] = added[size_t(c)];
    return true;
}

}  // namespace tesmar
