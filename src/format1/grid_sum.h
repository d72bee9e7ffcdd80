// A shortcut for adding a run of terms to a running double sum, exact to the
// bit. While a sum S stays in one binade [2^e, 2^(e+1)), every rounded sum
// lies on that binade's grid of u = 2^(e-52), so fl(S + x) = S + u * r with
// r = x / u rounded to the nearest integer, a tie going to the even grid
// point. Without ties, r does not depend on S at all: a run of terms adds
// u * K, K the sum of their r, to any S of that binade, as long as the sum
// stays below 2^(e+1). So a thread can form K for a chunk of terms before S
// is known, from a guessed e, and the thread that adds the chunks in order
// only checks the guess; a chunk where it fails is added term by term.
#pragma once

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

namespace tesmar {

struct GridSum {
    int exponent = INT_MIN;  // the guessed binade e; INT_MIN: no guess
    double multiples = 0.0;  // K, exact while below 2^53
    bool usable = true;      // no tie, no negative term, K exact or too large to fit
    bool nonzero = false;    // some term is not 0 (a run of zeros adds nothing to any sum)
};

// The e of a value near the sum a chunk will start from: INT_MIN where the
// grid is not the binade's (0, subnormal, not finite).
inline int gridExponentNear(double value) { return value >= DBL_MIN && value <= DBL_MAX ? std::ilogb(value) : INT_MIN; }

// 1 / u for the guess, a power of two (inf below DBL_MIN * 2^52: every term
// then marks the run unusable).
inline double gridScale(int exponent) { return exponent == INT_MIN ? 1.0 : std::ldexp(1.0, 52 - exponent); }

// A run's tallies, eight lanes at a time in vector code (lanes of a pixel,
// or pixels of one sum): K, the lanes where some x was not clear of a tie
// (or was NaN), and the least and largest term (from 0 on, so that zero
// lanes of padding change nothing).
using GridLanes = double __attribute__((vector_size(64)));
using GridFlags = int64_t __attribute__((vector_size(64)));
struct GridTallies {
    GridLanes multiples{};
    GridFlags breaking{};
    GridLanes least{};
    GridLanes most{};
};

// Terms, and their scales. Whenever x minus (x + 2^52) - 2^52 is below 1/2,
// the latter is x rounded to the nearest integer (and no tie); otherwise,
// large x included, the term breaks the run.
[[gnu::always_inline]] inline void addToGrid(const GridLanes& terms, const GridLanes& scale, GridTallies& tally) {
    const GridLanes scaled = terms * scale;
    const GridLanes rounded = (scaled + 0x1p52) - 0x1p52;
    const GridLanes rest = scaled - rounded;
    const GridLanes distance = rest < 0.0 ? -rest : rest;
    tally.breaking |= ~(distance < 0.5);
    tally.multiples += rounded;
    tally.least = terms < tally.least ? terms : tally.least;
    tally.most = terms > tally.most ? terms : tally.most;
}

inline GridSum gridSumOf(int exponent, double multiples, bool breaking, double least, double most) {
    GridSum run;
    run.exponent = exponent;
    run.multiples = multiples;
    run.usable = !breaking && least >= 0.0;
    run.nonzero = breaking || least != 0.0 || most != 0.0;
    return run;
}

// Adds the run to sum as term-by-term addition would, or returns false
// (sum untouched) where the shortcut does not hold.
inline bool addGridSum(double& sum, const GridSum& run) {
    if (!run.nonzero) return true;
    if (!run.usable || run.exponent == INT_MIN || gridExponentNear(sum) != run.exponent) return false;
    const double next = sum + std::ldexp(run.multiples, run.exponent - 52);
    if (!(next < std::ldexp(1.0, run.exponent + 1))) return false;
    sum = next;
    return true;
}

}  // namespace tesmar
