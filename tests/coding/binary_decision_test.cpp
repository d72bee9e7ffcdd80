// The coder's binary decision is the interval coding of total 65536, register
// for register, and decodes back.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"

namespace tesmar {
namespace {

TEST(BinaryDecision, SameBytesAsIntervalsOf65536AndDecodesBack) {
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    std::vector<std::pair<int, uint32_t>> decisions;
    for (int i = 0; i < 20000; ++i) {
        // Skewed shares as a model gives them, the extremes included.
        const uint32_t share = i % 7 == 0 ? (i % 2 ? 1u : 65535u) : 1 + random() % 65535;
        const int bit = int(random() % 65536 >= share);
        decisions.emplace_back(i % 97 == 0 ? 1 - bit : bit, share);
    }
    MemorySink binary, interval;
    ArithmeticEncoder a(binary), b(interval);
    for (auto [bit, share] : decisions) {
        a.encodeBinary(bit, share);
        if (bit == 0) {
            b.encodeInterval(0, share, 65536);
        } else {
            b.encodeInterval(share, 65536, 65536);
        }
    }
    a.finish();
    b.finish();
    EXPECT_EQ(binary.bytes, interval.bytes);

    std::vector<uint8_t> file = {'Q', 'v'};
    file.insert(file.end(), binary.bytes.begin(), binary.bytes.end());
    BitReader bits(file.data(), file.size(), 2);
    ArithmeticDecoder decoder(bits);
    for (size_t i = 0; i < decisions.size(); ++i) {
        ASSERT_EQ(decoder.decodeBinary(decisions[i].second), decisions[i].first) << "decision " << i;
    }
}

TEST(BinaryDecision, ByteVector) {
    MemorySink sink;
    ArithmeticEncoder encoder(sink);
    encoder.encodeBinary(1, 32768);
    encoder.encodeBinary(0, 16384);
    encoder.encodeBinary(1, 65535);
    encoder.finish();
    // 1: the upper half, bit 1; 0 with a quarter share: bits 0 0; 1 with
    // 65535 / 65536: sixteen 1 bits; finish: 0 then the pending 1.
    EXPECT_EQ(sink.bytes, std::vector<uint8_t>({0x9F, 0xFF, 0xE8}));
}

}  // namespace
}  // namespace tesmar
