// A piece's sums on a guessed grid, added to the running sum, give the bits
// of adding its addends one by one, or are refused: halfway addends at
// either parity of the start, a sum leaving its binade, a wrong guess,
// negative addends, sums of 0 and addends that are not numbers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "format1/grid_sums.h"

namespace tesmar {
namespace {

struct Case {
    const char* what;
    double start;
    double guessedFrom;  // the sum the guess is made from
    std::vector<double> addends;
    std::optional<double> expected;  // the one-by-one sum (IEEE doubles), or none: refused
};

TEST(GridSums, AddAsTheAdditionsOneByOneOrRefuse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"plain",
         0x1.f4p+9,
         0x1.f4p+9,
         {0x1.999999999999ap-4, 0x1.999999999999ap-3, 0x1.3333333333333p-2, 0x1.6666666666666p-1},
         0x1.f4a6666666667p+9},
        {"halves from an even start", 0x1p+0, 0x1p+0, {0x1p-53, 0x1p-53, 0x1.8p-52}, 0x1.0000000000002p+0},
        {"halves from an odd start", 0x1.0000000000001p+0, 0x1p+0, {0x1p-53, 0x1p-53, 0x1.8p-52}, 0x1.0000000000004p+0},
        {"halves of several sizes among others",
         0x1.8p+10,
         0x1.8p+10,
         {0x1p-2, 0x1p-43, 0x1.8p-42, 0x1p-3, 0x1.4p-41},
         0x1.8018000000004p+10},
        {"a guess from a sum in the same binade", 0x1.8p+3, 0x1.1p+3, {0x1p-1, 0x1p-2}, 0x1.98p+3},
        {"zeros on a sum of 0", 0.0, 0.0, {0.0, 0.0}, 0.0},
        {"zeros on a sum above 0", 0x1.8p+3, 0x1.8p+3, {0.0, 0.0}, 0x1.8p+3},
        {"a sum that reaches the next binade", 0x1.fffffffffffffp+0, 0x1.fffffffffffffp+0, {0x1p-52}, std::nullopt},
        {"a sum that passes it", 0x1.cp+0, 0x1.cp+0, {0x1p-2, 0x1p-1}, std::nullopt},
        {"a guess one binade too low", 0x1.8p+1, 0x1.8p+0, {0x1p-2}, std::nullopt},
        {"a guess one binade too high", 0x1.8p+1, 0x1.8p+2, {0x1p-2}, std::nullopt},
        {"a negative addend", 0x1.f4p+9, 0x1.f4p+9, {0x1p-1, -0x1p-2}, std::nullopt},
        {"an addend above 0 on a sum of 0", 0.0, 0.0, {0x1p-1000}, std::nullopt},
        {"an addend that is not a number on a sum of 0", 0.0, 0.0, {nan}, std::nullopt},
        {"an addend that is not a number", 0x1p+0, 0x1p+0, {nan}, std::nullopt},
        {"an infinite addend", 0x1p+0, 0x1p+0, {std::numeric_limits<double>::infinity()}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GridGuess guess = guessGrid(&c.guessedFrom, 1);
        GridChain chain;
        chain.scale = guess.scales[0];
        for (const double x : c.addends) chain.add(x);
        GridSums piece;
        chain.store(piece, 0);
        double sum = c.start;
        double* sums[] = {&sum};
        const bool added = addGridSums(piece, guess, 1, sums);
        if (!c.expected) {
            EXPECT_FALSE(added);
            EXPECT_EQ(std::bit_cast<uint64_t>(sum), std::bit_cast<uint64_t>(c.start)) << "changed though refused";
            continue;
        }
        ASSERT_TRUE(added);
        EXPECT_EQ(std::bit_cast<uint64_t>(sum), std::bit_cast<uint64_t>(*c.expected)) << std::hexfloat << sum;
    }
}

// A refusal of any chain leaves every chain as it was.
TEST(GridSums, ARefusedChainLeavesTheOthersUnchanged) {
    const double starts[2] = {0x1p+0, 0x1.fffffffffffffp+0};
    const GridGuess guess = guessGrid(starts, 2);
    GridSums piece;
    for (int c = 0; c < 2; ++c) {
        GridChain chain;
        chain.scale = guess.scales[size_t(c)];
        chain.add(0x1p-52);
        chain.store(piece, c);
    }
    double first = starts[0];
    double second = starts[1];
    double* sums[] = {&first, &second};
    EXPECT_FALSE(addGridSums(piece, guess, 2, sums));
    EXPECT_EQ(first, starts[0]);
    EXPECT_EQ(second, starts[1]);
}

}  // namespace
}  // namespace tesmar
