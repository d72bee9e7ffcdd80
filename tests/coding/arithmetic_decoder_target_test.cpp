// ArithmeticDecoder::targetBelow against decodeTarget: the same answer for
// every bound, including the bound that equals the target's numerator
// exactly, at the start of a stream and after intervals of 2^24.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "coding/arithmetic_coder.h"

namespace tesmar {
namespace {

constexpr uint32_t total = 1u << 24;

void expectSameAnswers(const ArithmeticDecoder& decoder, const std::vector<uint32_t>& bounds) {
    const uint32_t target = decoder.decodeTarget(total);
    for (uint32_t bound : bounds) {
        ASSERT_EQ(decoder.targetBelow(bound, total), target < bound) << "target " << target << ", bound " << bound;
    }
}

// At the start the range is 2^32 and the target is
// floor(((value + 1) * 2^24 - 1) / 2^32): with value = 256 b - 1, offset * 2^24
// equals b * range exactly, and the target is b - 1.
TEST(ArithmeticDecoderTarget, EqualProductsCountAsBelow) {
    for (uint32_t b : {1u, 5u, 4096u, total - 1, total}) {
        const uint32_t value = 256 * b - 1;
        const uint8_t data[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
        BitReader bits(data, sizeof data, 0);
        ArithmeticDecoder decoder(bits);
        ASSERT_EQ(decoder.decodeTarget(total), b - 1);
        EXPECT_TRUE(decoder.targetBelow(b, total));
        EXPECT_FALSE(decoder.targetBelow(b - 1, total));
    }
}

TEST(ArithmeticDecoderTarget, AgreesWithTheTargetAlongARandomStream) {
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<uint8_t> data(16384);  // more than 2000 intervals of 2^24 can use
    for (uint8_t& byte : data) byte = uint8_t(random());
    BitReader bits(data.data(), data.size(), 0);
    ArithmeticDecoder decoder(bits);
    for (int step = 0; step < 2000; ++step) {
        const uint32_t target = decoder.decodeTarget(total);
        expectSameAnswers(
            decoder, {0, 1, target, target + 1, target == 0 ? 0 : target - 1, uint32_t(random() % (total + 1)), total});
        // Consume an interval around the target, as a decoder would.
        const uint32_t low = target - std::min<uint32_t>(target, random() % 4096);
        const uint32_t high = std::min<uint32_t>(total, target + 1 + random() % 4096);
        decoder.decodeInterval(low, high, total);
    }
}

}  // namespace
}  // namespace tesmar
