// Binary-interval arithmetic coder with 32-bit low/high registers.
//
// Every symbol is a half-open interval [lo, hi) of an integer total with
// 0 <= lo < hi <= total <= 2^24. Invariant after each operation:
// low < HALF <= high and high - low >= QUARTER, so range / total >= 64 and every
// non-empty interval keeps a non-empty code interval. The bounds are exact
// integer arithmetic (64-bit products): any implementation of the format must
// reproduce the registers bit for bit.
#pragma once

#include <cstdint>

#include "coding/bit_reader.h"
#include "coding/bit_writer.h"

namespace tesmar {

inline constexpr uint32_t coderHalf = 0x80000000u;
inline constexpr uint32_t coderQuarter = 0x40000000u;

// The interval step both sides take: [low, high] narrows to the share
// [lo, hi) of total, both new bounds computed from the old low.
inline void narrowInterval(uint32_t& low, uint32_t& high, uint32_t lo, uint32_t hi, uint32_t total) {
    const uint64_t range = uint64_t(high) - low + 1;
    const uint32_t newHigh = low + uint32_t(range * hi / total) - 1;
    low = low + uint32_t(range * lo / total);
    high = newHigh;
}

class ArithmeticEncoder {
public:
    explicit ArithmeticEncoder(ByteSink& sink) : bits_(sink) {}

    void encodeInterval(uint32_t lo, uint32_t hi, uint32_t total) {
        narrowInterval(low_, high_, lo, hi, total);
        if (((low_ ^ high_) & coderHalf) == 0) {
            emitWithPending(low_ >> 31);
            low_ <<= 1;
            high_ = (high_ << 1) | 1;
            while (((low_ ^ high_) & coderHalf) == 0) {
                bits_.putBit(int(low_ >> 31));
                low_ <<= 1;
                high_ = (high_ << 1) | 1;
            }
        }
        while ((low_ & coderQuarter) != 0 && (high_ & coderQuarter) == 0) {
            ++pending_;
            low_ = (low_ << 1) & 0x7FFFFFFFu;
            high_ = (high_ << 1) | 0x80000001u;
        }
    }

    // v in 0..n-1 as the interval [v, v+1) of n.
    void encodeUniform(uint32_t v, uint32_t n) { encodeInterval(v, v + 1, n); }

    // A binary decision: bit 0 is [0, zeroShare16), bit 1 [zeroShare16, 65536),
    // zeroShare16 in 1..65535. The same registers as encodeInterval with total
    // 65536; the constant total lets the compiler divide by shifting.
    void encodeBinary(int bit, uint32_t zeroShare16) {
        if (bit == 0) {
            encodeInterval(0, zeroShare16, 65536);
        } else {
            encodeInterval(zeroShare16, 65536, 65536);
        }
    }

    // Termination bits, then the last partial byte. Nothing may follow.
    void finish() {
        ++pending_;
        emitWithPending((low_ >> 30) & 1);
        bits_.flush();
    }

private:
    void emitWithPending(uint32_t bit) {
        bits_.putBit(int(bit));
        for (; pending_ > 0; --pending_) bits_.putBit(int(1 - bit));
    }

    BitWriter bits_;
    uint32_t low_ = 0;
    uint32_t high_ = 0xFFFFFFFFu;
    int64_t pending_ = 0;  // opposite bits owed for middle-quarter expansions
};

class ArithmeticDecoder {
public:
    // Reads the first 32 bits of the body.
    explicit ArithmeticDecoder(BitReader& bits) : bits_(bits) {
        for (int i = 0; i < 32; ++i) value_ = (value_ << 1) | uint32_t(bits_.getBit());
    }

    // Where the code value lies in [0, total), 1 <= total <= 2^24. For any bit
    // stream the result is below total. Changes no state.
    uint32_t decodeTarget(uint32_t total) const {
        uint64_t range = uint64_t(high_) - low_ + 1;
        uint64_t offset = uint64_t(value_ - low_) + 1;
        return uint32_t((offset * total - 1) / range);
    }

    // Whether decodeTarget(total) < bound (bound <= 2^24), without its
    // division: floor((offset * total - 1) / range) < bound exactly when
    // offset * total <= bound * range, both below 2^56. Changes no state.
    bool targetBelow(uint32_t bound, uint32_t total) const {
        uint64_t range = uint64_t(high_) - low_ + 1;
        uint64_t offset = uint64_t(value_ - low_) + 1;
        return offset * total <= uint64_t(bound) * range;
    }

    // Consumes [lo, hi) of total, the interval that holds the last target.
    void decodeInterval(uint32_t lo, uint32_t hi, uint32_t total) {
        narrowInterval(low_, high_, lo, hi, total);
        while (((low_ ^ high_) & coderHalf) == 0) {
            low_ <<= 1;
            high_ = (high_ << 1) | 1;
            value_ = (value_ << 1) | uint32_t(bits_.getBit());
        }
        while ((low_ & coderQuarter) != 0 && (high_ & coderQuarter) == 0) {
            low_ = (low_ << 1) & 0x7FFFFFFEu;
            high_ = (high_ << 1) | 0x80000001u;
            value_ = ((value_ << 1) ^ coderHalf) + uint32_t(bits_.getBit());
        }
    }

    // The decision encodeBinary(bit, zeroShare16) wrote, zeroShare16 in 1..65535.
    int decodeBinary(uint32_t zeroShare16) {
        if (targetBelow(zeroShare16, 65536)) {
            decodeInterval(0, zeroShare16, 65536);
            return 0;
        }
        decodeInterval(zeroShare16, 65536, 65536);
        return 1;
    }

    uint32_t decodeUniform(uint32_t n) {
        uint32_t t = decodeTarget(n);
        decodeInterval(t, t + 1, n);
        return t;
    }

private:
    BitReader& bits_;
    uint32_t low_ = 0;
    uint32_t high_ = 0xFFFFFFFFu;
    uint32_t value_ = 0;
};

}  // namespace tesmar
