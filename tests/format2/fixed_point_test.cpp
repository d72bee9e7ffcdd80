// The fixed-point primitives of format 2.0 against values worked out by hand
// from their definitions (docs/format-2.0.md); every build must give these.
#include <gtest/gtest.h>

#include <array>

#include "format2/colour_tree.h"
#include "format2/fixed_point.h"
#include "format2/mixer.h"

namespace tesmar::format2 {
namespace {

TEST(Format2FixedPoint, SquashInterpolatesTheKnotsAndClamps) {
    // The input 128 is a knot and 64 lies halfway from the knot at 0: (32768 + 40793) / 2 =
    // 36780.5, rounded to 36781. The ends stay at 1 and 65535, so neither bit value ever gets
    // probability zero. The array length must match the rows: a spare one would be filled with {0,
    // 0} and fail, as squash(0) is 32768.
    const std::array<std::array<int32_t, 2>, 13> cases = {{{-5000, 1},
                                                           {-3072, 1},
                                                           {-2047, 22},
                                                           {-1000, 1318},
                                                           {-1, 32705},
                                                           {0, 32768},
                                                           {1, 32831},
                                                           {64, 36781},
                                                           {128, 40793},
                                                           {1000, 64218},
                                                           {2047, 65514},
                                                           {3071, 65535},
                                                           {5000, 65535}}};
    for (auto [x, p] : cases) {
        EXPECT_EQ(squash(x), p) << "x = " << x;
        // The fast variant must match exactly, rounding and clamping included; a tolerance would
        // hide differences that a coder cannot absorb.
        EXPECT_EQ(squashFast(x), p) << "x = " << x;
    }
}

TEST(Format2FixedPoint, StretchInvertsSquashOnTwelveBits) {
    // Each entry is the smallest x from -2047 to 2047 whose squash reaches p12 * 16. For 2049 that
    // is 32784: squash(0) = 32768 falls short and squash(1) = 32831 reaches it, so x is 1. Taking
    // the smallest also explains why 1024 and 3072 give -284 and 285.
    const std::array<std::array<int32_t, 2>, 10> cases = {{{0, -2047},
                                                           {1, -2047},
                                                           {100, -951},
                                                           {1024, -284},
                                                           {2047, 0},
                                                           {2048, 0},
                                                           {2049, 1},
                                                           {3072, 285},
                                                           {4000, 963},
                                                           {4095, 2047}}};
    for (auto [p12, x] : cases) EXPECT_EQ(stretchTable.value[size_t(p12)], x) << "p12 = " << p12;
    // The argument is 32799, whose upper twelve bits are 2049.
    EXPECT_EQ(stretch16(2049 << 4 | 15), 1);
}

TEST(Format2FixedPoint, CounterMovesByTheReciprocalOfItsCount) {
    Counter c;
    // One half in units of 1 / 2^32, with a count of 0 in the low ten bits.
    EXPECT_EQ(c.value, 2147483648u);
    c.update(1, 127);
    // The step is 1 / (count + 1.5) of the distance to the bit: 1/2 goes to 5/6, then 0.9, then
    // 0.9 * (1 - 1 / 3.5) = 0.643. The low bits count 1, 2, 3 along the way.
    EXPECT_EQ(c.value, 3579116545u);
    EXPECT_EQ(c.p16(), 54612u);
    c.update(1, 127);
    EXPECT_EQ(c.value, 3865451522u);
    c.update(0, 127);
    EXPECT_EQ(c.value, 2761069571u);
    Counter d;
    for (int i = 0; i < 300; ++i) d.update(0, 127);
    EXPECT_EQ(d.value & 1023, 127u);  // the count stops at the limit
    EXPECT_EQ(d.value, 2123903u);
}

TEST(Format2FixedPoint, HistoriesCountAndFadeTheOtherSide) {
    struct Case {
        int state, afterZero, afterOne;
        // Chance of a one, (ones + 0.5) / (ones + zeros + 1), in units of 1 / 2^32 with the low
        // ten bits clear. State 0x30 gives 3.5 / 4 = 0.875.
        uint32_t prior;
    };
    // The high digit counts ones and the low digit zeros, each up to 15. A bit raises its own
    // count and cuts the other to about half: from 0xF3 a zero gives 0x84 (15 to 8, 3 to 4), and a
    // one gives 0xF2.
    const std::array<Case, 6> cases = {{{0x00, 0x01, 0x10, 2147483648u},
                                        {0x01, 0x02, 0x11, 1073741824u},
                                        {0x0F, 0x0F, 0x18, 134217728u},
                                        {0x30, 0x21, 0x40, 3758096384u},
                                        {0xF3, 0x84, 0xF2, 3503789056u},
                                        {0xFF, 0x8F, 0xF8, 2147483648u}}};
    for (const Case& c : cases) {
        EXPECT_EQ(historyTable.next[size_t(c.state)][0], c.afterZero) << c.state;
        EXPECT_EQ(historyTable.next[size_t(c.state)][1], c.afterOne) << c.state;
        EXPECT_EQ(historyPrior(c.state), c.prior) << c.state;
    }
}

TEST(Format2FixedPoint, MixerRoundsPairsDownAndTrainsWithSaturation) {
    alignas(16) int16_t x[8] = {2047, -2047, 1000, -3, 0, 0, 0, 256};
    alignas(16) int16_t w[8] = {4096, 4096, -32768, 32767, 5, 6, 7, 4096};
    // (0 >> 8) + ((-32768000 - 98301) >> 8) + 0 + (1048576 >> 8) = -124288; >> 4
    EXPECT_EQ(mixDot(x, w, 8), -7768);
    // The error is about 65536 - 30000 = 35536; times the rate 24 and the input, over 2^24, it
    // moves the weight of input 2047 by 104 and that of 1000 by 51. Input -3 moves its weight by
    // less than half a unit, so 32767 stays.
    mixTrain(x, w, 8, 1, 30000, 24);
    EXPECT_EQ(std::vector<int16_t>(w, w + 8), std::vector<int16_t>({4200, 3992, -32717, 32767, 5, 6, 7, 4109}));
    // Starts from the weights just trained. The third would reach -32717 - 93 = -32810 and must
    // stop at -32768 instead of wrapping round.
    mixTrain(x, w, 8, 0, 65000, 24);
    EXPECT_EQ(std::vector<int16_t>(w, w + 8), std::vector<int16_t>({4010, 4182, -32768, 32767, 5, 6, 7, 4085}));
}

TEST(Format2FixedPoint, WeightClassesKeepTwoLeadingBits) {
    // The class is twice the position of the top bit plus the bit below it: 1000 has top bit 9 and
    // then a 1, so 19. The weight is those two bits shifted back, at twice the count's scale: 3 <<
    // 9 = 1536. Classes end at 47, which is where 2^40 lands instead of 80.
    const std::array<std::array<uint64_t, 3>, 6> cases = {
        {{1, 0, 2}, {2, 2, 4}, {3, 3, 6}, {5, 4, 8}, {1000, 19, 1536}, {uint64_t(1) << 40, 47, 25165824}}};
    for (auto [count, q, weight] : cases) {
        EXPECT_EQ(weightClass(count), int(q)) << count;
        EXPECT_EQ(classWeight(int(q)), weight) << count;
    }
}

}  // namespace
}  // namespace tesmar::format2
