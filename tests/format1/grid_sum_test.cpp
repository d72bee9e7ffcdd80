// The grid shortcut must give the bits of term-by-term addition whenever it
// is taken, and must be taken in the common case (else the parallel
// estimation silently falls back to the caller alone).
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "format1/grid_sum.h"

namespace tesmar {
namespace {

// A run formed as the kernels form it, one term at a time in lane 0.
GridSum runOf(const std::vector<double>& terms, int exponent) {
    GridLanes scale{};
    scale[0] = gridScale(exponent);
    GridTallies tally;
    for (const double term : terms) {
        GridLanes lane{};
        lane[0] = term;
        addToGrid(lane, scale, tally);
    }
    return gridSumOf(exponent, tally.multiples[0], tally.breaking[0] != 0, tally.least[0], tally.most[0]);
}

std::vector<double> uniformTerms(uint32_t seed, size_t count, double scale) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> any(0.0, 1.0);
    std::vector<double> terms(count);
    for (double& term : terms) term = any(random) * scale;
    return terms;
}

TEST(GridSum, TakenOnlyWhereItGivesTheBitsOfTermByTermAddition) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct Case {
        const char* what;
        double start;
        std::vector<double> terms;
        int exponent;  // the guess
        bool taken;
    } cases[] = {
        {"2048 terms within one binade", 1e6, uniformTerms(1, 2048, 1.0), 19, true},
        {"quotients on a sum of 3 million", 3e6, uniformTerms(2, 2048, 1.0), 21, true},
        {"terms below half a unit change nothing", 0x1p20, std::vector<double>(2048, 1e-20), 20, true},
        {"zeros onto 0 (a weight of 0)", 0.0, std::vector<double>(100, 0.0), INT_MIN, true},
        {"zeros onto a sum, no guess needed", 5.0, {0.0, 0.0}, INT_MIN, true},
        {"the binade guessed one too high", 1000.0, uniformTerms(3, 64, 1.0), 10, false},
        {"no guess", 1000.0, {0.5}, INT_MIN, false},
        {"a start of 0", 0.0, {0.25, 0.5}, -2, false},
        {"the sum crosses into the next binade", 1023.5, uniformTerms(4, 2048, 1.0), 9, false},
        {"the sum reaches 2^(e+1) exactly", 1.5, {0.25, 0.25}, 0, false},
        {"a tie at an even grid point", 1.0, {0x1p-53}, 0, false},
        {"a tie at an odd grid point", 1.0 + 0x1p-52, {0x1p-53}, 0, false},
        {"half a unit among ordinary terms", 1000.0, {0.1, 0.3, 0x1p-44, 0.2}, 9, false},
        {"a negative term", 1000.0, {0.5, -0.25}, 9, false},
        {"a NaN term", 1000.0, {0.5, nan}, 9, false},
        {"a term as large as the sum", 1.0, {1.5}, 0, false},
        {"a subnormal start", 1e-310, {1e-320}, -1030, false},
        {"a guess whose scale overflows", DBL_MIN, {DBL_MIN}, -1022, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double expected = c.start;
        for (const double term : c.terms) expected += term;
        double sum = c.start;
        const bool taken = addGridSum(sum, runOf(c.terms, c.exponent));
        EXPECT_EQ(taken, c.taken);
        if (taken) {
            EXPECT_EQ(std::bit_cast<uint64_t>(sum), std::bit_cast<uint64_t>(expected));
        } else {
            EXPECT_EQ(std::bit_cast<uint64_t>(sum), std::bit_cast<uint64_t>(c.start));
        }
    }
}

// Random runs over many binades, with guesses right and wrong, some crossing
// into the next binade, and in one run of four a term built to land on a tie
// (a whole number of units plus a half): taken or not, never a different bit.
TEST(GridSum, RandomRunsNeverDiffer) {
    std::mt19937_64 random(20261220);
    std::uniform_real_distribution<double> any(0.0, 1.0);
    std::uniform_int_distribution<int> binade(-30, 40);
    size_t taken = 0;
    const size_t runs = 20000;
    for (size_t r = 0; r < runs; ++r) {
        const int e = binade(random);
        const double start = std::ldexp(1.0 + any(random), e);
        const size_t size = 1 + random() % 300;
        std::vector<double> terms;
        for (size_t k = 0; k < size; ++k) terms.push_back(any(random) * std::ldexp(1.0, e - 9));
        if (r % 4 == 0) terms[random() % size] = std::ldexp(double(random() % 4096) + 0.5, e - 52);
        const int guess = e + int(random() % 5 == 0) - int(random() % 5 == 0);
        double expected = start;
        for (const double term : terms) expected += term;
        double sum = start;
        if (addGridSum(sum, runOf(terms, guess))) {
            ++taken;
            ASSERT_EQ(std::bit_cast<uint64_t>(sum), std::bit_cast<uint64_t>(expected)) << "run " << r;
        }
    }
    EXPECT_GT(taken, runs / 10);  // the runs without a tie and with a right guess
}

}  // namespace
}  // namespace tesmar
