// QVZ streams coded field by field by a test (the magic, then the body), and
// a reader positioned at the body, for checking fields one uniform read at a
// time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "layout/stream_header.h"

namespace tesmar::testing {

inline std::vector<uint8_t> codedStream(const std::function<void(ArithmeticEncoder&)>& body) {
    MemorySink sink;
    sink.write(qvzMagic, sizeof qvzMagic);
    ArithmeticEncoder encoder(sink);
    body(encoder);
    encoder.finish();
    return std::move(sink.bytes);
}

// The decoder over a stream's body (byte offset 2). The bytes must outlive it.
struct StreamReader {
    explicit StreamReader(const std::vector<uint8_t>& bytes) : bits(bytes.data(), bytes.size(), 2), decoder(bits) {}
    BitReader bits;
    ArithmeticDecoder decoder;
};

}  // namespace tesmar::testing
