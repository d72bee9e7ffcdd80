/*
 * Checks the bit and interval layers of the coder from both ends: exact bytes for short inputs,
 * then random sequences that are coded and decoded again. Encoding runs from intervals through
 * ArithmeticEncoder into a MemorySink; decoding runs from a byte array through BitReader into
 * ArithmeticDecoder. Where encoder output is decoded, two bytes are put in front and the reader
 * starts at offset 2, so the start offset is tested along the way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "coding/arithmetic_coder.h"
#include "common/failure.h"

namespace tesmar {
namespace {

std::vector<uint8_t> encode(const std::vector<std::array<uint32_t, 3>>& intervals) {
    MemorySink sink;
    ArithmeticEncoder encoder(sink);
    for (auto [lo, hi, total] : intervals) encoder.encodeInterval(lo, hi, total);
    // The closing bits are written here, so finish has to run before the bytes are taken.
    encoder.finish();
    return sink.bytes;
}

TEST(BitWriter, PacksMostSignificantFirstAndFlushesPartialByte) {
    MemorySink sink;
    BitWriter bits(sink);
    bits.flush();
    EXPECT_TRUE(sink.bytes.empty());
    bits.putBit(1);
    bits.putBit(0);
    bits.putBit(7);  // any non-zero value is a 1
    bits.flush();
    EXPECT_EQ(sink.bytes, std::vector<uint8_t>({0xA0}));
    for (int i = 0; i < 8; ++i) bits.putBit(i % 2);
    // The eighth bit sends the byte out by itself, which is why the flush that follows adds
    // nothing.
    EXPECT_EQ(sink.bytes.size(), 2u);
    bits.flush();
    EXPECT_EQ(sink.bytes, std::vector<uint8_t>({0xA0, 0x55}));
}

TEST(BitReader, SuppliesFourZeroBytesPastTheEndThenFailsWithCode3) {
    const uint8_t data[] = {0xFF, 0x00, 0x12, 0x34};
    BitReader bits(data, sizeof data, 2);
    uint32_t first = 0;
    for (int i = 0; i < 16; ++i) first = first << 1 | uint32_t(bits.getBit());
    EXPECT_EQ(first, 0x1234u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(bits.getBit(), 0);
    try {
        bits.getBit();
        FAIL() << "no failure past the end";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, "invalid QVZ file.\n");
        EXPECT_EQ(failure.exitCode, 3);
    }
}

// Offset 2 is already the end of the data, so the allowance of zero bits begins with the very
// first read.
TEST(BitReader, TwoByteFileGivesThirtyTwoZeroBits) {
    const uint8_t data[] = {'Q', 'v'};
    BitReader bits(data, sizeof data, 2);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(bits.getBit(), 0);
    EXPECT_THROW(bits.getBit(), Failure);
}

// finish adds the bits 0 1, which alone are padded to 0x40. The upper half of a total of 2 puts a
// 1 in front: 101, or 0xA0. One part in 4096 costs twelve bits, here the number itself: 640 is
// 0x280 and 400 is 0x190, giving 28 01 90 and then the closing 40.
TEST(ArithmeticCoder, ByteVectors) {
    EXPECT_EQ(encode({}), std::vector<uint8_t>({0x40}));
    EXPECT_EQ(encode({{1, 2, 2}}), std::vector<uint8_t>({0xA0}));
    std::vector<uint8_t> sizes = encode({{640, 641, 4096}, {400, 401, 4096}});
    EXPECT_EQ(sizes, std::vector<uint8_t>({0x28, 0x01, 0x90, 0x40}));

    std::vector<uint8_t> file = {'Q', 'v'};
    file.insert(file.end(), sizes.begin(), sizes.end());
    BitReader bits(file.data(), file.size(), 2);
    ArithmeticDecoder decoder(bits);
    EXPECT_EQ(decoder.decodeUniform(4096), 640u);
    EXPECT_EQ(decoder.decodeUniform(4096), 400u);
}

// With a total of 2^24 the target is the top 24 bits, 0x9ABCDE; with 3 it is 1, as the value lies
// at about 0.604 of the range. Two questions in a row are allowed because decodeTarget does not
// advance the decoder.
TEST(ArithmeticCoder, FirstTargetIsTheFirstThirtyTwoBitsScaled) {
    const uint8_t data[] = {'Q', 'v', 0x9A, 0xBC, 0xDE, 0xF0};
    BitReader bits(data, sizeof data, 2);
    ArithmeticDecoder decoder(bits);
    const uint64_t first = 0x9ABCDEF0u;
    EXPECT_EQ(decoder.decodeTarget(16777216), uint32_t(((first + 1) * 16777216 - 1) >> 32));
    EXPECT_EQ(decoder.decodeTarget(3), uint32_t(((first + 1) * 3 - 1) >> 32));
}

TEST(ArithmeticCoder, RandomIntervalsRoundTrip) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::array<uint32_t, 3>> intervals;
        const int count = int(random() % 5000);
        for (int i = 0; i < count; ++i) {
            // Gives totals from 2 up to and including 2^24.
            uint32_t total = 1 + random() % (1u << (1 + random() % 24));
            if (total < 2) total = 2;
            // Skewed widths: mostly tiny intervals, sometimes nearly all of the total.
            uint32_t lo = random() % total;
            // lo is below total, so at least one unit is left and hi always ends up above lo:
            // total 2, lo 1 and width 3 are cut to the interval 1 to 2.
            uint32_t width = 1 + (random() % 4 == 0 ? random() % (total - lo) : random() % 3);
            uint32_t hi = std::min(total, lo + width);
            intervals.push_back({lo, hi, total});
        }
        std::vector<uint8_t> file = {'Q', 'v'};
        std::vector<uint8_t> body = encode(intervals);
        file.insert(file.end(), body.begin(), body.end());
        BitReader bits(file.data(), file.size(), 2);
        ArithmeticDecoder decoder(bits);
        for (auto [lo, hi, total] : intervals) {
            uint32_t target = decoder.decodeTarget(total);
            ASSERT_GE(target, lo);
            ASSERT_LT(target, hi);
            // Moves past the interval just found; it must get the encoder's own numbers, or every
            // later target would be off.
            decoder.decodeInterval(lo, hi, total);
        }
    }
}

}  // namespace
}  // namespace tesmar
