// Fuzz-only limits. The decoder ends in time bounded by the pixels a stream
// claims, and a stream of a few bytes can legitimately claim 4095 x 4095 pixels
// of one colour; the fuzzer skips such claims so that its per-input timeout
// measures hangs, not honest work. The product itself has no such check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "coding/arithmetic_coder.h"
#include "common/failure.h"
#include "layout/stream_header.h"

namespace tesmar::fuzz {

// Pixels per decoded image the fuzzer affords: four rows of the widest image,
// or 128 x 128; a few milliseconds per decoding under the sanitizers.
inline constexpr size_t maxFuzzPixels = 4095 * 4;

// The stream's header, or nothing when reading it fails (the decoder then
// fails at once, which is always affordable).
inline std::optional<StreamHeader> peekHeader(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != qvzMagic[0] || data[1] != qvzMagic[1]) return std::nullopt;
    try {
        BitReader bits(data, size, 2);
        ArithmeticDecoder decoder(bits);
        return readStreamHeader(decoder);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

inline bool affordable(const std::optional<StreamHeader>& header) {
    return !header || size_t(header->width) * size_t(header->height) <= maxFuzzPixels;
}

}  // namespace tesmar::fuzz
